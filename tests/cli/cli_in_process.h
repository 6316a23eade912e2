#pragma once
// Runs a tarvo-cli command inside the test process (parseOptions + runCommand), the way
// cli_main does, with the simulator's address, the demo user, a key file and a home folder put
// in front of the command's own arguments.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli/cli_commands.h"
#include "app/cli/cli_options.h"
#include "core/path_text.h"

namespace tarvo::test {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

inline CliRun runCliInProcess(const std::string& baseUrl, const std::filesystem::path& keyFile,
                              const std::filesystem::path& home, std::vector<std::string> args) {
    args.insert(args.begin(), {"--url", baseUrl, "--user", "demo", "--key-file", pathToUtf8(keyFile), "--home",
                               pathToUtf8(home)});
    CliRun result;
    std::string error;
    const auto options = cli::parseOptions(args, &error);
    if (!options) {
        result.code = cli::kExitUsage;
        result.err = error;
        return result;
    }
    std::ostringstream out, err;
    result.code = cli::runCommand(*options, out, err);
    result.out = out.str();
    result.err = err.str();
    return result;
}

}  // namespace tarvo::test
