// tarvo-cli: list services, show the balance, or run a batch without a window.
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/cli_commands.h"
#include "app/cli/cli_options.h"
#include "app/cli/cli_signals.h"
#include "core/app_identity.h"
#include "platform/command_line.h"

namespace {

int run(const std::vector<std::string>& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        std::cout << tarvo::cli::usageText();
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "--version") {
        std::cout << "tarvo-cli " << tarvo::kVersionText << "\n";
        return 0;
    }
    std::string error;
    const auto options = tarvo::cli::parseOptions(args, &error);
    if (!options) {
        std::cerr << "tarvo-cli: " << error << "\n\n" << tarvo::cli::usageText();
        return 2;
    }
    if (options->help) {
        std::cout << (options->command.empty() ? tarvo::cli::usageText()
                                               : tarvo::cli::commandUsageText(options->command));
        return 0;
    }
    return tarvo::cli::runCommand(*options, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    tarvo::cli::ignoreBrokenPipe();  // a reader that went away must not end a batch or its saving
    const tarvo::Utf8ConsoleOutput console;
    try {
        return run(tarvo::commandLineArguments(argc, argv));
    } catch (const std::exception& e) {
        // Whatever escapes a command ends here with its reason, not in a crash.
        std::cerr << "tarvo-cli: " << e.what() << "\n";
        return 1;
    }
}
