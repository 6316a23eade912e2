// tarvo-cli run is safe to run again: killed in the middle and started again with the same input,
// it never submits an identifier twice and keeps every finished result. Its exit status tells a
// full success from records without a result and from a history that could not be saved.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/program_files.h"
#include "sim/simulator.h"
#include "support/sql_exec.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

constexpr const char* kKey = "demo-key-0000";
constexpr const char* kUnknownText = "提交未获确认：可能已扣费，请核对余额或订单后再重新查询";

pid_t spawn(const std::vector<std::string>& args, const std::filesystem::path& out, const std::filesystem::path& err) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("TARVO_KEY", kKey, 1);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

struct CliResult {
    int status = -1;
    std::string out, err;
    std::vector<std::vector<std::string>> rows;  // the printed table, header first
};

std::vector<std::vector<std::string>> parseTable(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
            cells.push_back(line.substr(start, tab - start));
        }
        cells.push_back(line.substr(start));
        rows.push_back(std::move(cells));
    }
    return rows;
}

class CliRun : public ::testing::Test {
protected:
    std::vector<std::string> args(const sim::Simulator& simulator, std::vector<std::string> extra) {
        std::vector<std::string> all{TARVO_CLI_PATH, "--url", simulator.baseUrl(), "--user", "demo", "run",
                                     "--service", "9", "--input", (home_ / "input.txt").string(), "--home",
                                     home_.path().string(), "--interval", "0", "--quiet"};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    CliResult run(const std::vector<std::string>& all) {
        CliResult result;
        const pid_t child = spawn(all, home_ / "out.txt", home_ / "err.txt");
        int status = 0;
        ::waitpid(child, &status, 0);
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = test::readFileBytes(home_ / "out.txt");
        result.err = test::readFileBytes(home_ / "err.txt");
        result.rows = parseTable(result.out);
        return result;
    }

    void writeInput(const std::string& text) { test::writeFileBytes(home_ / "input.txt", text); }

    test::TempDir home_;
};

sim::SimConfig rerunConfig() {
    auto config = sim::SimConfig::builtInDefault();
    config.pendingPolls = 1;
    config.resubmitWindowSeconds = 60;  // like the real service: a repeat would be refused
    return config;
}

}  // namespace

TEST_F(CliRun, KilledAndStartedAgainNeverSubmitsTwice) {
    auto config = rerunConfig();
    config.latencyMs = 15;  // slow enough that the kill lands in the middle of the batch
    sim::Simulator simulator(config);
    ASSERT_TRUE(simulator.start());
    simulator.setCredit("demo", 1e6);
    std::string input;
    for (int i = 0; i < 600; ++i) input += std::to_string(356796486300000LL + i) + "\n";
    writeInput(input);

    const pid_t child = spawn(args(simulator, {"--threads", "16"}), home_ / "out.txt", home_ / "err.txt");
    ASSERT_GT(child, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (simulator.referenceIds().size() < 150 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    ::waitpid(child, nullptr, 0);
    ASSERT_LT(simulator.referenceIds().size(), 600u) << "the batch ended before the kill";

    simulator.setLatencyMs(0);
    const CliResult again = run(args(simulator, {"--threads", "16"}));
    EXPECT_NE(again.err.find("rows taken from the history"), std::string::npos) << again.err;
    ASSERT_EQ(again.rows.size(), 601u) << again.err;

    // No identifier went to the service twice, across both runs.
    // (A record marked "may be charged" at the kill may never have left: it is left alone too.)
    for (const auto& [identifier, count] : simulator.submitCounts()) EXPECT_EQ(count, 1) << identifier;
    EXPECT_GE(simulator.submitCounts().size(), 600u - 16u);
    int finished = 0, unknown = 0;
    for (std::size_t r = 1; r < again.rows.size(); ++r) {
        const auto& row = again.rows[r];
        ASSERT_GE(row.size(), 4u);
        const auto issued = simulator.referenceIdsFor(row[1]);
        if (row[3] == "完成") {
            ++finished;
            EXPECT_EQ(issued, std::vector<std::string>{row[2]}) << row[1];
        } else {
            // Only a submission on its way at the kill may lack a result; it says so.
            EXPECT_EQ(row[2], kUnknownText) << row[1];
            ++unknown;
        }
    }
    EXPECT_EQ(finished + unknown, 600);
    EXPECT_LE(unknown, 16);
    EXPECT_EQ(again.status, unknown > 0 ? 3 : 0) << again.err;
    // The credit spent equals the orders the service took.
    EXPECT_DOUBLE_EQ(1e6 - simulator.credit("demo").value_or(0), 0.5 * static_cast<double>(simulator.referenceIds().size()));
}

TEST_F(CliRun, ExitStatusTellsTheOutcome) {
    auto config = rerunConfig();
    sim::Scenario maintenance;
    maintenance.submitError = "Service 9 is under maintenance";
    config.scenarios["356796486300099"] = maintenance;
    sim::Simulator simulator(config);
    ASSERT_TRUE(simulator.start());
    simulator.setCredit("demo", 1e6);
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> extra;
        bool blockHistory;
        int status;
        const char* errText;
    } cases[] = {
        {"every record has a result", "356796486300001\n35679648X302\n", {}, false, 0, "2 to submit"},
        {"a negative interval counts as 0", "356796486300003\n", {"--interval", "-1"}, false, 0, ""},
        {"a refusal the service does not list", "356796486300099\n", {}, false, 3,
         "单号 服务拒绝：Service 9 is under maintenance"},
        {"an interval above a day", "356796486300004\n", {"--interval", "86401"}, false, 2, "86400"},
        {"the history cannot be written", "356796486300005\n", {}, true, 4, "保存失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeInput(c.input);
        std::filesystem::remove_all(ProgramFiles(home_.path()).historyFolder());
        if (c.blockHistory) test::writeFileBytes(ProgramFiles(home_.path()).historyFolder(), "not a folder");
        std::vector<std::string> extra = c.extra;
        extra.push_back("--fresh");
        const CliResult result = run(args(simulator, extra));
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.errText), std::string::npos) << result.err;
        std::filesystem::remove_all(ProgramFiles(home_.path()).historyFolder());
    }
    EXPECT_EQ(simulator.submitCount("356796486300004"), 0);
    EXPECT_EQ(simulator.submitCount("356796486300005"), 0);
}

// --fresh starts an empty table and keeps the previous file aside; without it a run resumes.
TEST_F(CliRun, FreshKeepsThePreviousHistoryAside) {
    sim::Simulator simulator(rerunConfig());
    ASSERT_TRUE(simulator.start());
    writeInput("356796486300010\n356796486300011\n");
    ASSERT_EQ(run(args(simulator, {})).status, 0);
    writeInput("356796486300011\n356796486300012\n");
    const CliResult resumed = run(args(simulator, {}));
    EXPECT_EQ(resumed.status, 0) << resumed.err;
    EXPECT_EQ(resumed.rows.size(), 4u);  // header + the two earlier rows + one new
    EXPECT_EQ(simulator.submitCount("356796486300011"), 1);

    writeInput("356796486300013\n");
    const CliResult fresh = run(args(simulator, {"--fresh"}));
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.rows.size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(ProgramFiles(home_.path()).historyFolder() / "9.egd.previous")) << fresh.err;
}

namespace {

std::string identifiers(long long first, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string(first + i) + "\n";
    return text;
}

// The number right before `marker` in `text` (-1 when there is none).
int numberBefore(const std::string& text, const std::string& marker) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return -1;
    std::size_t start = at;
    while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') --start;
    return start == at ? -1 : std::stoi(text.substr(start, at - start));
}

}  // namespace

// One damaged page of a 300-row history: the run keeps every row that still reads and says how
// many were lost; the lost rows come back from the results archive when the input imports their
// identifiers again, so nothing is paid for twice.
TEST_F(CliRun, DamagedHistoryIsSalvagedNotPaidAgain) {
    auto config = sim::SimConfig::builtInDefault();
    config.pendingPolls = 0;
    sim::Simulator simulator(config);
    ASSERT_TRUE(simulator.start());
    simulator.setCredit("demo", 1e6);
    writeInput(identifiers(356796486310000LL, 300));
    ASSERT_EQ(run(args(simulator, {"--threads", "8"})).status, 0);
    const auto file = ProgramFiles(home_.path()).historyFolder() / "9.egd";
    ASSERT_GT(test::damageMiddleLeafPage(file, "rows", 0, 64), 0);

    const CliResult again = run(args(simulator, {"--threads", "8"}));
    EXPECT_EQ(again.status, 0) << again.err;
    const int kept = numberBefore(again.err, "行已救回");
    const int lost = numberBefore(again.err, "行无法读取");
    ASSERT_GT(lost, 0) << again.err;
    EXPECT_EQ(kept + lost, 300) << again.err;
    EXPECT_NE(again.err.find("9.egd.unreadable"), std::string::npos) << again.err;
    EXPECT_TRUE(std::filesystem::exists(file.string() + ".unreadable"));
    ASSERT_EQ(again.rows.size(), 301u) << again.err;
    int paidTwice = 0;
    for (const auto& [identifier, count] : simulator.submitCounts()) {
        EXPECT_LE(count, 2) << identifier;
        paidTwice += count == 2 ? 1 : 0;
    }
    EXPECT_EQ(paidTwice, 0);
    for (std::size_t r = 1; r < again.rows.size(); ++r) EXPECT_EQ(again.rows[r][3], "完成") << again.rows[r][1];
}

// Rows refused for credit are submitted again after a top-up; --fresh then takes over what was
// paid for and submits only the new identifier; only --pay-again pays once more.
TEST_F(CliRun, RerunRetriesWhatCostNothingAndFreshPaysNothingTwice) {
    sim::Simulator simulator(rerunConfig());
    ASSERT_TRUE(simulator.start());
    simulator.setCredit("demo", 1);  // two submissions of 0.50
    writeInput(identifiers(356796486320000LL, 4));
    const CliResult first = run(args(simulator, {"--threads", "1"}));
    EXPECT_EQ(first.status, 3) << first.err;
    EXPECT_NE(first.err.find("2\t单号 余额不足！"), std::string::npos) << first.err;

    simulator.setCredit("demo", 100);
    const CliResult topUp = run(args(simulator, {"--threads", "1"}));
    EXPECT_EQ(topUp.status, 0) << topUp.err;
    EXPECT_NE(topUp.err.find("2 to submit (2 of them again"), std::string::npos) << topUp.err;
    const auto paidOnce = [&](long long first, int count) {
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(simulator.referenceIdsFor(std::to_string(first + i)).size(), 1u) << first + i;
        }
    };
    paidOnce(356796486320000LL, 4);

    writeInput(identifiers(356796486320000LL, 5));
    const CliResult fresh = run(args(simulator, {"--threads", "1", "--fresh"}));
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    EXPECT_EQ(fresh.rows.size(), 6u) << fresh.err;
    EXPECT_NE(fresh.err.find("--fresh: 4 identifiers already have"), std::string::npos) << fresh.err;
    paidOnce(356796486320000LL, 5);
    EXPECT_TRUE(std::filesystem::exists(ProgramFiles(home_.path()).historyFolder() / "9.egd.previous"));

    writeInput("356796486320004\n");
    EXPECT_EQ(run(args(simulator, {"--pay-again"})).status, 2);
    simulator.resetCounters();
    const CliResult payAgain = run(args(simulator, {"--fresh", "--pay-again"}));
    EXPECT_EQ(simulator.submitCount("356796486320004"), 1) << payAgain.err;
}
