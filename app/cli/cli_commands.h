#pragma once
#include <filesystem>
#include <iosfwd>

#include <optional>

#include "api/api_client.h"
#include "api/service_list.h"
#include "app/cli/cli_options.h"

namespace tarvo::cli {

// Exit status of tarvo-cli (also listed by usageText()).
inline constexpr int kExitOk = 0;                // every record ended with a result ("完成" or "拒绝")
inline constexpr int kExitFailure = 1;           // nothing was run: service, input or connection trouble
inline constexpr int kExitUsage = 2;             // wrong command line or no key
inline constexpr int kExitUnfinished = 3;        // some records got no result (counts on stderr)
inline constexpr int kExitHistoryNotSaved = 4;   // the history file could not be written
inline constexpr int kExitHistoryInUse = 5;      // another program (the window, another run) writes
                                                 // the service's history: nothing was run
inline constexpr int kExitChargeTooHigh = 6;     // run --max-charge: the expected charge is higher (nothing sent)
// run stopped by a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT; results so far saved): 128 + the
// signal's number, see stoppedBySignalStatus() in cli_signals.h (130, 143, 129, 131).

// The service list, or nothing with the reason on err (no answer, or no service in it).
std::optional<ServiceList> fetchServiceListOrSay(const ApiClient& api, std::ostream& err);

// run: imports the input into the service's table, queries it and prints the table.
int runBatch(const Options& options, const ApiClient& api, std::ostream& out, std::ostream& err);

// export and labels: rows of the saved history that could not be read are left out of what was
// written. Says so on err (the history file is left as it is) and returns kExitUnfinished; kExitOk
// when every row was read.
int reportUnreadableRows(int rows, const std::filesystem::path& history, std::ostream& err);

// Runs the command; returns the process exit code.
int runCommand(const Options& options, std::ostream& out, std::ostream& err);

}  // namespace tarvo::cli
