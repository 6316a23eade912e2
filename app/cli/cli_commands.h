#pragma once
#include <iosfwd>

#include "app/cli/cli_options.h"

namespace tarvo::cli {

// Runs the command; returns the process exit code (0 success, 1 failure).
int runCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tarvo::cli
