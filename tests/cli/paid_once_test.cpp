// Paths that used to pay for an identifier twice, or lose what was paid for, each checked with
// the simulator's per-identifier submission counters: a lock file or history taken away from a
// running batch, --fresh refused or stopped before its batch, a service that redirects after
// taking the order, a spreadsheet as input, a process killed right after its first references,
// and a run without --home beside the window of the same installation.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "core/history_lock.h"
#include "core/history_store.h"
#include "core/program_files.h"
#include "core/result_table.h"
#include "core/table_layout.h"
#include "sim/simulator.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

constexpr const char* kMayBeCharged = "提交未获确认：可能已扣费，请核对余额或订单后再重新查询";

class PaidOnce : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(simulator_.start());
        simulator_.setCredit("demo", 1e6);
    }

    static sim::SimConfig config() {
        auto config = sim::SimConfig::builtInDefault();
        config.pendingPolls = 1;
        return config;
    }

    void writeInput(long long first, int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += std::to_string(first + i) + "\n";
        test::writeFileBytes(home_ / "input.txt", text);
    }

    std::vector<std::string> runArgs(std::vector<std::string> extra = {}) const {
        std::vector<std::string> all{"--url", simulator_.baseUrl(), "--user", "demo", "run", "--service", "9",
                                     "--input", (home_ / "input.txt").string(), "--home", home_.path().string(),
                                     "--interval", "0", "--quiet", "--threads", "8"};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    test::CliExit run(std::vector<std::string> extra = {}) { return test::runCli(runArgs(std::move(extra)), home_); }

    std::filesystem::path historyFile() const { return *ProgramFiles(home_.path()).historyFile("9"); }

    ResultTable savedHistory() const {
        ResultTable table;
        EXPECT_TRUE(HistoryStore(historyFile()).load(table));
        return table;
    }

    // No identifier was sent to the service more than once.
    void expectEachSubmittedOnce() const {
        for (const auto& [identifier, count] : simulator_.submitCounts()) EXPECT_EQ(count, 1) << identifier;
    }

    bool waitForReferences(std::size_t count) const {
        return test::eventually([&] { return simulator_.referenceIds().size() >= count; });
    }

    sim::Simulator simulator_{config()};
    test::TempDir home_;
};

// Someone takes the lock file or the history away while a run holds it: the run submits nothing
// more and ends with an error naming what went; a second run started meanwhile pays for nothing
// the first one paid for.
TEST_F(PaidOnce, RunStopsWhenItsLockOrHistoryIsTakenAway) {
    struct Case {
        const char* name;
        void (*takeAway)(const std::filesystem::path& history);
        const char* said;  // in the first run's stderr
        bool secondRun;    // a second run over the same folder must pay nothing twice
    };
    const Case cases[] = {
        {"lock file deleted", [](const auto& history) { std::filesystem::remove(historyLockFile(history)); },
         "锁文件", true},
        {"another file moved onto the lock file",
         [](const auto& history) {
             test::writeFileBytes(history.parent_path() / "other", "x");
             std::filesystem::rename(history.parent_path() / "other", historyLockFile(history));
         },
         "锁文件", true},
        {"history deleted",
         [](const auto& history) {
             for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(history.string() + side);
         },
         "被删除、移走或替换", false},
        {"history folder renamed",
         [](const auto& history) {
             std::filesystem::rename(history.parent_path(), history.parent_path().parent_path() / "renamed");
         },
         "在查询期间被", false},  // the lock file or the history, whichever the run looks at first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home_.path());
        std::filesystem::create_directories(home_.path());
        simulator_.resetCounters();
        const long long first = 356796486100000LL + 1000LL * static_cast<long long>(&c - cases);
        writeInput(first, 200);
        simulator_.setLatencyMs(20);  // slow enough that the batch is in the middle when it happens

        test::CliProcess firstRun(runArgs(), home_ / "out1.txt", home_ / "err1.txt");
        ASSERT_TRUE(waitForReferences(simulator_.referenceIds().size() + 20));
        c.takeAway(historyFile());
        simulator_.setLatencyMs(0);
        const test::CliExit ended = firstRun.wait();

        ASSERT_TRUE(ended.exited) << ended.err;
        EXPECT_NE(ended.status, 0) << ended.err;
        EXPECT_NE(ended.err.find(c.said), std::string::npos) << ended.err;
        EXPECT_LT(simulator_.submitCounts().size(), 200u) << "the first run went on submitting";
        expectEachSubmittedOnce();
        if (c.secondRun) {
            // The lock now on the file is nobody's: a second run takes it and pays only for what
            // the first never sent (rows marked "may be charged" by the first stay as they are).
            const test::CliExit second = run();
            ASSERT_TRUE(second.exited) << second.err;
            EXPECT_NE(second.status, 5) << second.err;
            expectEachSubmittedOnce();
            EXPECT_EQ(simulator_.submitCounts().size(), 200u);
        }
    }
}

// --fresh sets the old history aside only when its batch is about to submit: refused by
// --max-charge, left with nothing by --skip-checked, or stopped by a signal before the batch,
// it leaves the history as it was, and the next plain run pays for nothing again.
TEST_F(PaidOnce, FreshThatDoesNotStartKeepsTheHistory) {
    writeInput(356796486200000LL, 10);
    ASSERT_EQ(run().status, 0);
    ASSERT_EQ(simulator_.submitCounts().size(), 10u);
    const std::string before = test::readFileBytes(historyFile());

    struct Case {
        const char* name;
        std::vector<std::string> extra;
        int newIdentifiers;  // added to the input beside the 10 paid for
        int status;
        const char* said;
    };
    const Case cases[] = {
        {"refused by --max-charge", {"--fresh", "--max-charge", "0"}, 5, 6, "above --max-charge"},
        {"every identifier skipped", {"--fresh", "--skip-checked", "30"}, 0, 0, "nothing to submit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeInput(356796486200000LL, 10 + c.newIdentifiers);
        const test::CliExit refused = run(c.extra);
        ASSERT_TRUE(refused.exited);
        EXPECT_EQ(refused.status, c.status) << refused.err;
        EXPECT_NE(refused.err.find(c.said), std::string::npos) << refused.err;
        EXPECT_FALSE(std::filesystem::exists(historyFile().string() + ".previous")) << "set aside all the same";
        EXPECT_EQ(savedHistory().rowCount(), 11);
    }

    // A stop signal while the run waits for the service list, before anything is planned.
    simulator_.setLatencyMs(3000);
    const int listsBefore = simulator_.requestCount(sim::Endpoint::ServiceList);
    test::CliProcess stopped(runArgs({"--fresh"}), home_ / "out.txt", home_ / "err.txt");
    ASSERT_TRUE(test::eventually([&] { return simulator_.requestCount(sim::Endpoint::ServiceList) > listsBefore; }));
    ASSERT_TRUE(stopped.signal(SIGTERM));
    simulator_.setLatencyMs(0);
    const test::CliExit signalled = stopped.wait();
    ASSERT_TRUE(signalled.exited) << signalled.err;
    EXPECT_EQ(signalled.status, 128 + SIGTERM) << signalled.err;
    EXPECT_NE(signalled.err.find("before the batch started"), std::string::npos) << signalled.err;
    EXPECT_FALSE(std::filesystem::exists(historyFile().string() + ".previous"));
    EXPECT_EQ(test::readFileBytes(historyFile()), before);

    // The plain run afterwards pays only for the 5 new identifiers.
    writeInput(356796486200000LL, 15);
    const test::CliExit plain = run();
    EXPECT_EQ(plain.status, 0) << plain.err;
    expectEachSubmittedOnce();
    EXPECT_EQ(simulator_.submitCounts().size(), 15u);
}

// A service that takes the order and answers 302 to the same address is asked once: the row says
// it may be charged, and the run does not end as if all were well.
TEST_F(PaidOnce, RedirectAfterTheOrderIsNotFollowed) {
    writeInput(356796486317319LL, 1);
    simulator_.queueFaults(sim::Endpoint::Submit, {sim::Fault::RedirectAfterOrder});
    const test::CliExit ended = run();
    EXPECT_EQ(simulator_.submitCount("356796486317319"), 1);
    EXPECT_EQ(simulator_.faultCount(sim::Fault::RedirectAfterOrder), 1);
    EXPECT_EQ(ended.status, 3) << ended.err;
    EXPECT_EQ(savedHistory().cellText(1, col::kReference), kMayBeCharged);
    // Run again: the mark keeps it from being submitted a second time.
    EXPECT_EQ(run().status, 3);
    EXPECT_EQ(simulator_.submitCount("356796486317319"), 1);
}

// A shop's spreadsheet saved as CSV (byte-order mark, CR LF, quotes, a header and other columns):
// only its identifiers are submitted, and stderr says how many words were left out.
TEST_F(PaidOnce, SpreadsheetInputSubmitsOnlyItsIdentifiers) {
    test::writeFileBytes(home_ / "input.txt",
                         "\xEF\xBB\xBFIMEI,Model,Note\r\n"
                         "356796486317319,iPhone X,OK\r\n"
                         "\"356796486317327\",\"IPHONE 8\",\"8\"\r\n"
                         "356796486317319\tdup\r\n");
    const test::CliExit ended = run();
    EXPECT_EQ(ended.status, 0) << ended.err;
    const std::map<std::string, int, std::less<>> expected{{"356796486317319", 1}, {"356796486317327", 1}};
    EXPECT_EQ(simulator_.submitCounts(), expected);
    EXPECT_NE(ended.err.find("10 words of the input are not identifiers"), std::string::npos) << ended.err;
    EXPECT_EQ(savedHistory().rowCount(), 3);
}

// Killed at once (kill -9) while the first references come in: every reference that has been
// polled is in the file, so the next run polls it instead of paying again.
TEST_F(PaidOnce, EveryPolledReferenceIsInTheFileBeforeAKill) {
    writeInput(356796486400000LL, 400);
    test::CliProcess cli(runArgs({"--threads", "16"}), home_ / "out.txt", home_ / "err.txt");
    ASSERT_TRUE(waitForReferences(30));
    std::vector<std::string> polled;
    for (const std::string& reference : simulator_.referenceIds()) {
        if (simulator_.pollCount(reference) > 0) polled.push_back(reference);
    }
    ASSERT_TRUE(cli.signal(SIGKILL));
    cli.wait();
    ASSERT_FALSE(polled.empty());
    const ResultTable saved = savedHistory();
    std::set<std::string> references;
    for (int r = 1; r < saved.rowCount(); ++r) references.insert(saved.cellText(r, col::kReference));
    for (const std::string& reference : polled) EXPECT_TRUE(references.count(reference)) << reference << " was lost";

    const test::CliExit again = run();
    EXPECT_TRUE(again.exited) << again.err;
    expectEachSubmittedOnce();
}

// Without --home tarvo-cli keeps its books in the folder the window of the same installation
// uses (here: the writable folder it was copied to), so the window's lock refuses it.
TEST_F(PaidOnce, WithoutHomeTheWindowsFolderAndLockAreUsed) {
    const std::filesystem::path installed = home_ / "installed";
    std::filesystem::create_directories(installed);
    std::filesystem::copy_file(TARVO_CLI_PATH, installed / "tarvo-cli");
    const auto history = ProgramFiles(installed).historyFile("9");
    HistoryLockRefusal refusal;
    const auto windowLock = HistoryLock::acquire(*history, "Tarvo查询", &refusal);
    ASSERT_TRUE(windowLock);
    writeInput(356796486500000LL, 3);

    test::CliProcess cli({"--url", simulator_.baseUrl(), "--user", "demo", "run", "--service", "9", "--input",
                          (home_ / "input.txt").string(), "--quiet"},
                         home_ / "out.txt", home_ / "err.txt", "demo-key-0000", -1, installed / "tarvo-cli");
    const test::CliExit refused = cli.wait();
    ASSERT_TRUE(refused.exited) << refused.err;
    EXPECT_EQ(refused.status, 5) << refused.err;
    EXPECT_NE(refused.err.find("Tarvo查询"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("data folder " + installed.string()), std::string::npos) << refused.err;
    EXPECT_TRUE(simulator_.submitCounts().empty());
}

}  // namespace
