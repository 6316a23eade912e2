// A running batch writes what it learns through to the history file every second, without any
// backup tick: results are in the file while the batch still runs, and the batch's end is
// reported only once the file holds every result. A session is the one writer of its history.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "api/api_client.h"
#include "api/service_list.h"
#include "core/history_store.h"
#include "core/program_files.h"
#include "core/table_layout.h"
#include "engine/batch_session.h"
#include "sim/simulator.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

constexpr const char* kHeld = "356796486399999";  // answers "not ready" until the test lets it finish

sim::Scenario answering(const char* status, const char* code = "") {
    sim::Scenario scenario;
    sim::ScriptedAnswer answer;
    answer.status = status;
    answer.code = code;
    scenario.answers.push_back(answer);
    return scenario;
}

AppSettings account(std::string baseUrl) {
    AppSettings settings;
    settings.baseUrl = std::move(baseUrl);
    settings.user = "demo";
    settings.key = "demo-key-0000";
    return settings;
}

int finishedRowsInFile(const std::filesystem::path& file) {
    ResultTable table;
    if (!HistoryStore(file, HistoryAccess::ReadOnly).load(table)) return -1;
    int finished = 0;
    for (int r = 1; r < table.rowCount(); ++r) finished += table.cellText(r, col::kStatus) == status::kDone;
    return finished;
}

// Counts the finished rows of the file at the moment the batch's end is reported.
class EndObserver : public BatchObserver {
public:
    explicit EndObserver(std::filesystem::path file) : file_(std::move(file)) {}
    void started() override {}
    void stopped() override {}
    void finished(bool) override { finishedInFileAtEnd = finishedRowsInFile(file_); ended = true; }
    void poolFailed(const std::string&) override { ended = true; }
    void countersChanged(int, int) override {}
    void cursorFollow(int) override {}
    void backupDue() override {}
    std::atomic<int> finishedInFileAtEnd{-2};
    std::atomic<bool> ended{false};

private:
    std::filesystem::path file_;
};

}  // namespace

TEST(WriteThrough, ResultsReachTheFileWhileTheBatchRuns) {
    sim::Simulator simulator;
    ASSERT_TRUE(simulator.start());
    simulator.setCredit("demo", 1e6);
    simulator.setScenario(kHeld, answering("1"));
    const ApiClient api(account(simulator.baseUrl()));
    const ServiceList list = parseServiceList(api.serviceListText());
    const ServiceEntry* service = findService(list.entries, "9");
    ASSERT_NE(service, nullptr);

    test::TempDir home;
    const ProgramFiles files(home.path());
    ResultTable table;
    TableLock lock;
    BatchProgress progress;
    BatchSession session(table, lock, progress);
    EndObserver observer(*files.historyFile("9"));
    session.setObserver(&observer);
    ASSERT_FALSE(session.openService(files, *service, list.entries).readOnly);
    {
        std::lock_guard guard(lock);
        appendRecord(table, kHeld);
        for (int i = 0; i < 8; ++i) appendRecord(table, std::to_string(356796486300300LL + i));
    }
    ASSERT_TRUE(session.saveHistory());
    BatchRequest request;
    request.threads = 4;
    request.pollIntervalSeconds = 1;
    const auto settings = BatchSession::settingsFor(request, *service, nullptr);
    ASSERT_TRUE(settings);
    ASSERT_EQ(session.start(api, *settings), BatchRunner::StartResult::Started);

    // Nobody ticks the backup clock: the 8 results come through the write-through alone.
    EXPECT_TRUE(test::eventually([&] { return finishedRowsInFile(*files.historyFile("9")) == 8; }));
    EXPECT_TRUE(session.isRunning()) << "the held record keeps the batch running";

    simulator.setScenario(kHeld, answering("2", "Model: iPhone"));
    ASSERT_TRUE(test::eventually([&] { return observer.ended.load(); }));
    EXPECT_EQ(observer.finishedInFileAtEnd.load(), 9) << "the end was reported before the last save";
    for (const auto& [identifier, count] : simulator.submitCounts()) EXPECT_EQ(count, 1) << identifier;
}

// The session holds its service's history: a second session (another window, a second run) sees
// the file read-only and cannot start a batch on it, until the first one lets go.
TEST(WriteThrough, SecondSessionOnOneHistoryIsReadOnly) {
    test::TempDir home;
    const ProgramFiles files(home.path());
    ServiceEntry service;
    service.id = "9";
    service.info = "型号";
    ResultTable firstTable, secondTable;
    TableLock firstLock, secondLock;
    BatchProgress firstProgress, secondProgress;
    auto first = std::make_unique<BatchSession>(firstTable, firstLock, firstProgress);
    first->setHolderName("first");
    ASSERT_FALSE(first->openService(files, service, {service}).readOnly);
    appendRecord(firstTable, "356796486300400");
    ASSERT_TRUE(first->saveHistory());

    BatchSession second(secondTable, secondLock, secondProgress);
    const HistoryOpen opened = second.openService(files, service, {service});
    EXPECT_TRUE(opened.readOnly);
    EXPECT_TRUE(opened.lockRefusal.busy);
    EXPECT_EQ(opened.lockRefusal.holder.rfind("first（进程号 ", 0), 0u) << opened.lockRefusal.holder;
    EXPECT_TRUE(opened.load.loaded) << "the file is shown as it is";
    EXPECT_EQ(secondTable.cellText(1, col::kIdentifier), "356796486300400");
    EXPECT_FALSE(second.saveHistory());
    EXPECT_FALSE(second.clearHistory());
    EXPECT_TRUE(std::filesystem::exists(*files.historyFile("9")));
    const ApiClient api(account("http://127.0.0.1:1"));
    const auto settings = BatchSession::settingsFor(BatchRequest{}, service, nullptr);
    EXPECT_EQ(second.start(api, *settings), BatchRunner::StartResult::HistoryInUse);

    first.reset();
    EXPECT_FALSE(second.openService(files, service, {service}).readOnly);
}
