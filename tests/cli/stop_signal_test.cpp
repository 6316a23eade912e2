// tarvo-cli run stops on the first SIGINT, SIGTERM, SIGHUP or SIGQUIT instead of dying: nothing new is
// submitted, the requests on their way finish, every result fetched so far is in the history
// file (a run started again fetches none of them again) and the exit status says it stopped.
// A second signal ends it at once. A reader that goes away (| head -1) ends only the printing.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli_process.h"
#include "core/history_store.h"
#include "core/program_files.h"
#include "core/result_table.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"

using namespace tarvo;

namespace {

constexpr int kPendingPolls = 1;  // a result is final at its second poll

class CliStop : public ::testing::Test {
protected:
    static sim::SimConfig config() {
        auto config = sim::SimConfig::builtInDefault();
        config.pendingPolls = kPendingPolls;
        config.resubmitWindowSeconds = 60;  // like the real service: a repeat would be refused
        return config;
    }

    void writeInput(int count) {
        std::string input;
        for (int i = 0; i < count; ++i) input += std::to_string(356796486300000LL + i) + "\n";
        test::writeFileBytes(home_ / "input.txt", input);
    }

    std::vector<std::string> runArgs(const sim::Simulator& simulator, std::vector<std::string> extra = {}) {
        std::vector<std::string> all{"--url", simulator.baseUrl(), "--user", "demo", "run", "--service", "9",
                                     "--input", (home_ / "input.txt").string(), "--home", home_.path().string(),
                                     "--interval", "0", "--quiet", "--threads", "8"};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    // Waits until the simulator has issued `count` reference numbers; false when it never does.
    static bool waitForReferences(const sim::Simulator& simulator, std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (simulator.referenceIds().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    ResultTable savedHistory() {
        ResultTable table;
        const auto file = ProgramFiles(home_.path()).historyFile("9");
        EXPECT_TRUE(file && HistoryStore(*file).load(table));
        return table;
    }

    test::TempDir home_;
};

TEST_F(CliStop, FirstSignalStopsKeepingEveryFetchedResult) {
    // SIGHUP is what a closed terminal sends, SIGQUIT what Ctrl-\ sends: both stop like Ctrl-C.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        auto settings = config();
        settings.latencyMs = 10;  // slow enough that the signal lands in the middle of the batch
        sim::Simulator simulator(settings);
        ASSERT_TRUE(simulator.start());
        simulator.setCredit("demo", 1e6);
        writeInput(600);
        std::filesystem::remove_all(ProgramFiles(home_.path()).historyFolder());

        test::CliProcess cli(runArgs(simulator), home_ / "out.txt", home_ / "err.txt");
        ASSERT_TRUE(waitForReferences(simulator, 40));
        ASSERT_TRUE(cli.signal(signal));
        const test::CliExit stopped = cli.wait();
        ASSERT_TRUE(stopped.exited) << stopped.err;
        EXPECT_EQ(stopped.status, 128 + signal) << stopped.err;
        EXPECT_NE(stopped.err.find("stopped by SIG"), std::string::npos) << stopped.err;
        const std::vector<std::string> issued = simulator.referenceIds();
        ASSERT_LT(issued.size(), 600u) << "the batch ended before the signal";

        // The table was printed; every reference the service issued is in the file, and every
        // result it handed out (a final answer) is there as 完成.
        EXPECT_EQ(stopped.out.substr(0, stopped.out.find('\t')), "ID");
        const ResultTable saved = savedHistory();
        ASSERT_EQ(saved.rowCount(), 601);
        std::map<std::string, std::string> statusByReference;
        for (int r = 1; r < saved.rowCount(); ++r) {
            statusByReference[saved.cellText(r, col::kReference)] = saved.cellText(r, col::kStatus);
        }
        std::map<std::string, int> fetched;  // reference -> polls, for those whose result came
        for (const std::string& reference : issued) {
            ASSERT_TRUE(statusByReference.count(reference)) << reference << " was lost";
            if (simulator.pollCount(reference) > kPendingPolls) {
                EXPECT_EQ(statusByReference[reference], "完成") << reference;
                fetched[reference] = simulator.pollCount(reference);
            }
        }
        EXPECT_FALSE(fetched.empty());

        // Started again: the rest is done, nothing is submitted twice, no result fetched again.
        simulator.setLatencyMs(0);
        const test::CliExit again = test::runCli(runArgs(simulator), home_);
        EXPECT_TRUE(again.exited);
        EXPECT_EQ(again.status, 0) << again.err;
        for (const auto& [identifier, count] : simulator.submitCounts()) EXPECT_EQ(count, 1) << identifier;
        EXPECT_EQ(simulator.submitCounts().size(), 600u);
        for (const auto& [reference, polls] : fetched) EXPECT_EQ(simulator.pollCount(reference), polls) << reference;
    }
}

TEST_F(CliStop, SecondSignalEndsAtOnce) {
    sim::Simulator simulator(config());
    ASSERT_TRUE(simulator.start());
    simulator.setCredit("demo", 1e6);
    writeInput(400);
    test::CliProcess cli(runArgs(simulator), home_ / "out.txt", home_ / "err.txt");
    ASSERT_TRUE(waitForReferences(simulator, 20));
    // Requests now hang; once a submission is among them the stop has to wait for it (20 s).
    // Should every worker be caught in a poll, none would submit: the requests are let go and
    // caught again until a submission hangs too.
    bool submissionHangs = false;
    for (int attempt = 0; attempt < 20 && !submissionHangs; ++attempt) {
        const int submitsBefore = simulator.requestCount(sim::Endpoint::Submit);
        simulator.setLatencyMs(600000);
        const auto submitted = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (simulator.requestCount(sim::Endpoint::Submit) == submitsBefore &&
               std::chrono::steady_clock::now() < submitted) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        submissionHangs = simulator.requestCount(sim::Endpoint::Submit) > submitsBefore;
        if (!submissionHangs) {
            simulator.setLatencyMs(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ASSERT_TRUE(submissionHangs);
    ASSERT_TRUE(cli.signal(SIGINT));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (cli.errText().find("stopping") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_NE(cli.errText().find("stopping"), std::string::npos) << cli.errText();
    ASSERT_TRUE(cli.signal(SIGINT));
    const test::CliExit ended = cli.wait(std::chrono::seconds(10));
    EXPECT_FALSE(ended.exited) << ended.err;
    EXPECT_EQ(ended.signal, SIGINT) << ended.err;
    simulator.stop();
}

// With standard output closed by its reader the run still writes the workbook and the history,
// and ends as usual.
TEST_F(CliStop, AClosedOutputPipeEndsOnlyThePrinting) {
    sim::Simulator simulator(config());
    ASSERT_TRUE(simulator.start());
    writeInput(3);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    ::close(pipeEnds[0]);  // nobody reads: every write to standard output fails
    test::CliProcess cli(runArgs(simulator, {"--xlsx", (home_ / "out.xlsx").string()}), home_ / "out.txt",
                         home_ / "err.txt", "demo-key-0000", pipeEnds[1]);
    ::close(pipeEnds[1]);
    const test::CliExit result = cli.wait();
    ASSERT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("could not be written"), std::string::npos) << result.err;
    const test::XlsxBook book = test::readXlsx(home_ / "out.xlsx");
    ASSERT_TRUE(book.opened) << book.error;
    EXPECT_EQ(book.rowCount(), 4);
    const ResultTable saved = savedHistory();
    ASSERT_EQ(saved.rowCount(), 4);
    for (int r = 1; r < 4; ++r) EXPECT_EQ(saved.cellText(r, col::kStatus), "完成");
}

}  // namespace
