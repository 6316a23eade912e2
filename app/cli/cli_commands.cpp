#include "app/cli/cli_commands.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "api/api_client.h"
#include "api/service_list.h"
#include "app/cli/cli_export.h"
#include "app/cli/cli_labels.h"
#include "core/history_store.h"
#include "core/path_text.h"
#include "core/regex_matcher.h"
#include "core/table_layout.h"
#include "engine/batch_runner.h"
#include "engine/query_task.h"
#include "platform/terminal.h"

namespace tarvo::cli {

namespace {

// Reports a batch's progress on stderr and lets the main thread wait for its end.
class CliObserver : public BatchObserver {
public:
    CliObserver(std::ostream& err, bool showProgress) : err_(err), showProgress_(showProgress) {}

    void started() override {}
    void stopped() override {}
    void finished(bool stopped) override { end(stopped ? "stopped" : ""); }
    void poolFailed(const std::string& message) override { end(message); }
    void countersChanged(int done, int total) override {
        if (!showProgress_) return;
        std::lock_guard guard(mutex_);
        err_ << "\r已完成：" << done << " / " << total << "   " << std::flush;
    }
    void cursorFollow(int) override {}
    void backupDue() override { backupDue_ = true; }

    // Waits up to one second for the end; true once the batch is over.
    bool waitForEnd() {
        std::unique_lock lock(mutex_);
        return ended_.wait_for(lock, std::chrono::seconds(1), [this] { return over_; });
    }
    bool takeBackupDue() { return backupDue_.exchange(false); }
    std::string failure() {
        std::lock_guard guard(mutex_);
        return failure_;
    }

private:
    void end(const std::string& failure) {
        std::lock_guard guard(mutex_);
        if (showProgress_) err_ << "\n";
        over_ = true;
        failure_ = failure;
        ended_.notify_all();
    }

    std::ostream& err_;
    bool showProgress_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::string failure_;
    std::atomic<bool> backupDue_{false};
};

std::string readInput(const std::string& file, std::string* error) {
    std::ostringstream text;
    if (file == "-") {
        text << std::cin.rdbuf();
        return text.str();
    }
    std::ifstream in(pathFromUtf8(file), std::ios::binary);
    if (!in) {
        *error = "cannot read the input file " + file;
        return {};
    }
    text << in.rdbuf();
    return text.str();
}

// Tab-separated table, one line per row (header first), tabs and line breaks inside cells as blanks.
void printTable(const ResultTable& table, std::ostream& out) {
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 1; c < table.columnCount(); ++c) {
            std::string cell = table.cellText(r, c);
            for (char& ch : cell) {
                if (ch == '\t' || ch == '\r' || ch == '\n') ch = ' ';
            }
            out << (c > 1 ? "\t" : "") << cell;
        }
        out << '\n';
    }
}

int listServices(const ApiClient& api, std::ostream& out, std::ostream& err) {
    const ServiceList list = parseServiceList(api.serviceListText());
    if (list.entries.empty()) {
        err << "tarvo-cli: the service list is empty (is the service reachable at " << api.settings().baseUrl << "?)\n";
        return 1;
    }
    for (const auto& row : list.gridRows) {
        const ServiceEntry* entry = findService(list.entries, row.id);
        std::string fields;
        for (const auto& name : resultFieldNames(entry ? entry->info : "")) fields += (fields.empty() ? "" : "|") + name;
        out << row.id << '\t' << row.name << '\t' << row.price << '\t' << row.time << '\t' << fields << '\n';
    }
    return 0;
}

int runBatch(const Options& options, const ApiClient& api, std::ostream& out, std::ostream& err) {
    const ServiceList list = parseServiceList(api.serviceListText());
    const ServiceEntry* service = findService(list.entries, options.serviceId);
    if (!service) {
        err << "tarvo-cli: no service with id " << options.serviceId << " (try the command services)\n";
        return 1;
    }
    std::string error;
    const std::string input = readInput(options.inputFile, &error);
    if (!error.empty()) {
        err << "tarvo-cli: " << error << "\n";
        return 1;
    }

    ResultTable table;
    TableLock lock;
    BatchProgress progress;
    rebuildForService(table, service->info);

    std::unique_ptr<HistoryStore> history;
    if (options.useHistory) {
        const auto file = historyFilePath(pathFromUtf8(options.home), service->id);
        if (!file) {
            err << "tarvo-cli: the service id " << service->id
                << " cannot name a history file; run again with --no-history\n";
            return 1;
        }
        if (const ServiceEntry* twin = historyCaseTwin(list.entries, service->id)) {
            err << "tarvo-cli: the service id " << service->id << " differs from the service id " << twin->id
                << " only in letter case and would share its history file on Windows; run again with --no-history\n";
            return 1;
        }
        history = std::make_unique<HistoryStore>(*file);
        if (history->load(table) && !headerMatchesService(table, service->info)) {
            err << "tarvo-cli: the history file " << pathToUtf8(*file)
                << " was made for other result fields; move it away or use --no-history\n";
            return 1;
        }
    }

    RegexMatcher tokens;
    tokens.execute("[0-9a-zA-Z]+", input);
    for (int i = 1; i <= tokens.matchCount(); ++i) appendRecord(table, tokens.matchText(i));
    if (table.rowCount() <= 1) {
        err << "tarvo-cli: the input holds no identifiers\n";
        return 1;
    }
    if (history && !history->save(table)) {
        err << "tarvo-cli: cannot write the history file: " << history->lastError() << "\n";
        return 1;
    }

    CliObserver observer(err, options.progress && stderrIsTerminal());
    BatchRunner* runnerRef = nullptr;
    BatchRunner runner(table, lock, progress, observer,
                       makeQueryTask(table, lock, progress, api, runnerRef, history.get()));
    runnerRef = &runner;

    BatchSettings settings;
    settings.resultFieldNames = resultFieldNames(service->info);
    settings.pollLimit = options.pollLimit;
    settings.pollIntervalSeconds = options.pollIntervalSeconds;
    settings.threadCount = options.threads;
    settings.serviceId = service->id;
    settings.serviceTime = service->time;
    if (runner.start(table.rowCount() - 1, settings) != BatchRunner::StartResult::Started) {
        err << "tarvo-cli: " << kPoolFailedMessage << "\n";
        return 1;
    }
    while (!observer.waitForEnd()) {
        runner.tick();
        if (history && observer.takeBackupDue()) history->saveChanges(table, lock);
    }
    runner.stop();
    if (history && !history->save(table)) {
        err << "tarvo-cli: cannot write the history file: " << history->lastError() << "\n";
    }
    const std::string failure = observer.failure();
    if (!failure.empty()) {
        err << "tarvo-cli: " << failure << "\n";
        return 1;
    }
    table.autoFitColumns();
    printTable(table, out);
    if (!options.xlsxFile.empty() && !writeWorkbook(table, ExportColumnFilter::textColumns(), options.xlsxFile, err)) return 1;
    return 0;
}

}  // namespace

int runCommand(const Options& options, std::ostream& out, std::ostream& err) {
    if (options.command == "export") return exportHistory(options, out, err);
    if (options.command == "labels") return printLabels(options, out, err);
    std::string error;
    AppSettings settings;
    settings.baseUrl = options.baseUrl;
    settings.user = options.user;
    settings.caFile = options.caFile;
    if (options.command != "services") {
        settings.key = readKey(options, &error);
        if (settings.key.empty()) {
            err << "tarvo-cli: " << error << "\n";
            return 2;
        }
    }
    const ApiClient api(settings);
    if (options.command == "services") return listServices(api, out, err);
    if (options.command == "balance") {
        out << "余额：" << api.balanceText() << '\n';
        return 0;
    }
    return runBatch(options, api, out, err);
}

}  // namespace tarvo::cli
