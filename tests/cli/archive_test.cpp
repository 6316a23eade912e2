// tarvo-cli and money: run says what a batch will cost before it sends anything and refuses
// above --max-charge, ends with the orders and the balance before and after, and every result
// goes to the archive, which --fresh never empties; find and spent read the archive, and
// --skip-checked leaves out identifiers the service answered recently.
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/cli_commands.h"
#include "cli_in_process.h"
#include "app/cli/cli_options.h"
#include "archive/archive_time.h"
#include "core/path_text.h"
#include "sim/simulator.h"
#include "support/temp_dir.h"

namespace tarvo::cli {
namespace {

using test::CliRun;

constexpr const char* kIds = "356796486300001\n356796486300002\n356796486300003\n";

class CliArchiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = sim::SimConfig::builtInDefault();
        config.pendingPolls = 1;
        config.refundRejected = true;
        simulator_ = std::make_unique<sim::Simulator>(config);
        ASSERT_TRUE(simulator_->start());
        test::writeFileBytes(home_ / "key.txt", "demo-key-0000\n");
        test::writeFileBytes(home_ / "input.txt", kIds);
    }

    CliRun run(std::vector<std::string> args) {
        return test::runCliInProcess(simulator_->baseUrl(), home_ / "key.txt", home_.path(), std::move(args));
    }

    CliRun runBatch(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"run", "--service", "9", "--input", pathToUtf8(home_ / "input.txt"),
                                      "--interval", "0", "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }

    static int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

    test::TempDir home_;
    std::unique_ptr<sim::Simulator> simulator_;
};

TEST_F(CliArchiveTest, TheChargeIsToldFirstAndAboveTheLimitNothingIsSent) {
    const CliRun refused = runBatch({"--max-charge", "1.49"});
    EXPECT_EQ(refused.code, kExitChargeTooHigh) << refused.err;
    EXPECT_NE(refused.err.find("expected charge 1.5 (3 × 0.5)"), std::string::npos) << refused.err;
    EXPECT_EQ(simulator_->submitCounts().size(), 0u);
    EXPECT_EQ(simulator_->credit("demo"), 100.0);

    const CliRun ran = runBatch({"--max-charge", "1.5"});
    ASSERT_EQ(ran.code, kExitOk) << ran.err;
    EXPECT_LT(ran.err.find("expected charge 1.5"), ran.err.find("orders placed: 3"));
    EXPECT_NE(ran.err.find("orders placed: 3; price × orders: 1.5; balance before 100, after 98.5"), std::string::npos)
        << ran.err;
    EXPECT_EQ(ran.err.find("the balance fell by"), std::string::npos);

    // Run again on the same history: nothing left to pay for.
    const CliRun again = runBatch({"--max-charge", "0"});
    EXPECT_EQ(again.code, kExitOk) << again.err;
    EXPECT_NE(again.err.find("expected charge 0 (0 × 0.5)"), std::string::npos);
}

TEST_F(CliArchiveTest, ARefundShowsBothFigures) {
    test::writeFileBytes(home_ / "input.txt", "356796486300001\n35679648630X\n");  // "X": the service rejects it
    const CliRun ran = runBatch();
    EXPECT_NE(ran.err.find("orders placed: 2; price × orders: 1; balance before 100, after 99.5"), std::string::npos)
        << ran.err;
    EXPECT_NE(ran.err.find("the balance fell by 0.5, not by 1"), std::string::npos) << ran.err;
}

TEST_F(CliArchiveTest, FreshKeepsTheArchiveAndFindListsEveryResult) {
    ASSERT_EQ(runBatch().code, kExitOk);
    const CliRun fresh = runBatch({"--fresh", "--pay-again"});  // every identifier paid again
    ASSERT_EQ(fresh.code, kExitOk) << fresh.err;
    EXPECT_NE(fresh.err.find("3 of the new identifiers were checked before"), std::string::npos) << fresh.err;

    // Pasted as one argument with several lines, plus one that was never checked.
    const CliRun found = run({"find", "356796486300001\n356796486300002", "356796486399999"});
    EXPECT_EQ(found.code, kExitUnfinished);
    EXPECT_EQ(lines(found.out), 4);  // two runs of two identifiers
    EXPECT_NE(found.out.find("356796486300001\t9\t苹果基础信息查询\t"), std::string::npos) << found.out;
    EXPECT_NE(found.out.find("\t完成\t0.5\t"), std::string::npos) << found.out;
    EXPECT_NE(found.err.find("356796486399999"), std::string::npos);

    const std::string today = localDateText(archiveNow());
    const CliRun spent = run({"spent", "--since", today});
    ASSERT_EQ(spent.code, kExitOk) << spent.err;
    EXPECT_NE(spent.out.find(today + "\t9\t苹果基础信息查询\t6\t3\n"), std::string::npos) << spent.out;
    EXPECT_NE(spent.out.find("total\t\t\t6\t3\n"), std::string::npos);
    EXPECT_NE(run({"spent", "--since", today, "--service", "100"}).out.find("total\t\t\t0\t0\n"), std::string::npos);
    EXPECT_EQ(run({"spent", "--since", "yesterday"}).code, kExitUsage);
}

TEST_F(CliArchiveTest, SkipCheckedLeavesOutWhatTheServiceAnsweredRecently) {
    test::writeFileBytes(home_ / "input.txt", "356796486300001\n356796486300002\n");
    ASSERT_EQ(runBatch().code, kExitOk);
    test::writeFileBytes(home_ / "input.txt", kIds);
    const CliRun skipped = runBatch({"--fresh", "--skip-checked", "30"});
    ASSERT_EQ(skipped.code, kExitOk) << skipped.err;
    EXPECT_NE(skipped.err.find("--skip-checked 30: 2 identifiers left out"), std::string::npos) << skipped.err;
    EXPECT_NE(skipped.err.find("expected charge 0.5 (1 × 0.5)"), std::string::npos);
    EXPECT_EQ(simulator_->submitCount("356796486300001"), 1);
    EXPECT_EQ(simulator_->submitCount("356796486300003"), 1);

    // Another service answered none of them: nothing is left out there.
    const CliRun other = run({"run", "--service", "100", "--input", pathToUtf8(home_ / "input.txt"), "--interval", "0",
                              "--quiet", "--skip-checked", "30"});
    EXPECT_NE(other.err.find("--skip-checked 30: 0 identifiers left out"), std::string::npos) << other.err;
}

}  // namespace
}  // namespace tarvo::cli
