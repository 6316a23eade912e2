#pragma once
// tarvo-cli's commands over the results archive (DIR/结果存档.db): find lists every archived
// result of the given identifiers, spent sums orders and credit per day and service.
#include <iosfwd>

#include "app/cli/cli_options.h"

namespace tarvo::cli {

int findResults(const Options& options, std::ostream& out, std::ostream& err);
int spentReport(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tarvo::cli
