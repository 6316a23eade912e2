/*
 * Picks the command named in the options and runs it, returning the process exit status. Commands
 * that work on saved data are dispatched first and need neither key nor connection; the others
 * share one ApiClient built from the options. The service list fetch with its retries is a
 * separate function so that other commands can use it too. Results go to out, while progress and
 * errors go to err.
 */
#include "app/cli/cli_commands.h"

#include <optional>
#include <ostream>

#include "api/api_client.h"
#include "api/service_list.h"
#include "app/cli/cli_archive.h"
#include "app/cli/cli_export.h"
#include "app/cli/cli_labels.h"
#include "core/path_text.h"
#include "core/program_folder_choice.h"

namespace tarvo::cli {

namespace {
// Counts the first request too, so at most two repeats follow it.
constexpr int kServiceListAttempts = 3;
}  // namespace

// A returned list has at least one entry; in every other case the reason is already on err and the
// caller only has to choose an exit status.
std::optional<ServiceList> fetchServiceListOrSay(const ApiClient& api, std::ostream& err) {
    // The list costs nothing: a slow or lost answer is asked for again, a few times, before the
    // command gives up.
    FetchResult answer;
    for (int attempt = 1; attempt <= kServiceListAttempts; ++attempt) {
        answer = api.serviceList();
        // An answer that is too large ends the loop at once instead of being asked for again.
        if (answer.failure.empty() || answer.tooLarge) break;
        // The last attempt prints no notice here: three failures give two "asking again" lines and
        // then the final error below.
        if (attempt < kServiceListAttempts) {
            err << "tarvo-cli: the service list did not come (" << answer.failure << "); asking again\n";
        }
    }
    if (!answer.failure.empty()) {
        err << "tarvo-cli: cannot fetch the service list from " << api.settings().baseUrl << ": " << answer.failure
            << "; check --url and the network, then try again\n";
        return std::nullopt;
    }
    ServiceList list = parseServiceList(answer.text);
    // A broken answer and one without services both parse to an empty list, so the message offers
    // causes instead of naming one.
    if (list.entries.empty()) {
        err << "tarvo-cli: the service list from " << api.settings().baseUrl
            << " holds no services (wrong user name, or not the lookup service's address?)\n";
        return std::nullopt;
    }
    if (api.baseUrl() != api.settings().baseUrl) {
        err << "tarvo-cli: the service answers from " << api.baseUrl() << " instead of " << api.settings().baseUrl
            << "; every request of this command goes there\n";
    }
    return list;
}

namespace {

int listServices(const ApiClient& api, std::ostream& out, std::ostream& err) {
    const std::optional<ServiceList> fetched = fetchServiceListOrSay(api, err);
    if (!fetched) return kExitFailure;
    const ServiceList& list = *fetched;
    for (const auto& row : list.gridRows) {
        // The grid rows give the sorted order and the price text but carry no field names, so the
        // entry is looked up again by id.
        const ServiceEntry* entry = findService(list.entries, row.id);
        std::string fields;
        // The bar goes before each name except the first: names A and B give "A|B", and a service
        // without names leaves the column empty.
        for (const auto& name : resultFieldNames(entry ? entry->info : "")) fields += (fields.empty() ? "" : "|") + name;
        out << row.id << '\t' << row.name << '\t' << row.price << '\t' << row.time << '\t' << fields << '\n';
    }
    return 0;
}

}  // namespace

// Returns the status instead of exiting, so the caller can finish its output first and then pass
// the result on.
int reportUnreadableRows(int rows, const std::filesystem::path& history, std::ostream& err) {
    if (rows <= 0) return kExitOk;
    err << "tarvo-cli: " << rows << (rows == 1 ? " row" : " rows") << " of " << pathToUtf8(history)
        << " could not be read and are not in the output; the file is left as it is. Opening the service in the "
           "window keeps the readable rows in a new file and sets the damaged one aside.\n";
    return kExitUnfinished;
}

int runCommand(const Options& given, std::ostream& out, std::ostream& err) {
    // A copy is needed because the data folder may be filled in below, and the commands called
    // later read it from these options.
    Options options = given;
    // These two commands only ask the service and use no data folder, so none is chosen or
    // announced for them.
    if (options.command != "services" && options.command != "balance") {
        // Without --home the window's folder of the same installation: one set of books.
        if (options.home.empty()) options.home = pathToUtf8(defaultProgramFolder());
        err << "tarvo-cli: data folder " << options.home << "\n";
    }
    // The four commands from here on return before any key is read, so saved data can be used
    // without one.
    if (options.command == "export") return exportHistory(options, out, err);
    if (options.command == "labels") return printLabels(options, out, err);
    if (options.command == "find") return findResults(options, out, err);
    if (options.command == "spent") return spentReport(options, out, err);
    std::string error;
    AppSettings settings;
    settings.baseUrl = options.baseUrl;
    settings.user = options.user;
    settings.caFile = options.caFile;
    // The service list is requested with the user name alone. For the rest an empty key ends the
    // command with the usage status before anything is sent.
    if (options.command != "services") {
        settings.key = readKey(options, &error);
        if (settings.key.empty()) {
            err << "tarvo-cli: " << error << "\n";
            return kExitUsage;
        }
    }
    // The client is created once the settings are complete, key included.
    const ApiClient api(settings);
    if (options.command == "services") return listServices(api, out, err);
    if (options.command == "balance") {
        const BalanceResult balance = api.balance();
        // A failure is reported on err only, so out never holds a balance line without a known
        // balance.
        if (!balance.failure.empty()) {
            err << "tarvo-cli: the balance is not known: " << balance.failure << "\n";
            return kExitFailure;
        }
        out << "余额：" << balance.text << '\n';
        return kExitOk;
    }
    // Any command not matched above arrives here and is run as a batch.
    return runBatch(options, api, out, err);
}

}  // namespace tarvo::cli
