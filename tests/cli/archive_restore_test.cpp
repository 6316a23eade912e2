// tarvo-cli and the archive's own share of what a batch cost: find and spent count every
// identifier of a reference number the service gave several of them, and an order confirmed
// with something that is no reference number; a run on a history whose orders the archive lost
// (a killed run commits the history first) puts them back, so spent agrees with the service.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "app/cli/cli_commands.h"
#include "cli_in_process.h"
#include "app/cli/cli_options.h"
#include "archive/archive_time.h"
#include "archive/result_archive.h"
#include "core/path_text.h"
#include "core/program_files.h"
#include "engine/batch_ledger.h"
#include "sim/simulator.h"
#include "support/sql_exec.h"
#include "support/temp_dir.h"

namespace tarvo::cli {
namespace {

using test::CliRun;

class CliArchiveRestore : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = sim::SimConfig::builtInDefault();
        config.pendingPolls = 1;
        simulator_ = std::make_unique<sim::Simulator>(config);
        ASSERT_TRUE(simulator_->start());
        test::writeFileBytes(home_ / "key.txt", "demo-key-0000\n");
    }

    CliRun run(std::vector<std::string> args) {
        return test::runCliInProcess(simulator_->baseUrl(), home_ / "key.txt", home_.path(), std::move(args));
    }

    CliRun spentToday() { return run({"spent", "--since", localDateText(archiveNow())}); }
    std::filesystem::path archiveFile() const { return ProgramFiles(home_.path()).resultArchive(); }

    static int lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }
    // find's lines without their time column (identifier, service, name, reference, status,
    // price, result).
    static std::vector<std::string> entries(const std::string& findOutput) {
        std::vector<std::string> out;
        std::istringstream in(findOutput);
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
            if (fields.size() > 3) fields.erase(fields.begin() + 3);
            std::string joined;
            for (const std::string& field : fields) joined += field + "|";
            out.push_back(joined);
        }
        return out;
    }

    test::TempDir home_;
    std::unique_ptr<sim::Simulator> simulator_;
};

// Four identifiers under one reference number, and one order confirmed as "AB-17": five orders,
// each found under its own identifier with its own result.
TEST_F(CliArchiveRestore, FindAndSpentCountEveryIdentifierOfAnOrder) {
    struct Order {
        const char* identifier;
        const char* reference;
        const char* result;  // nullptr: no result came
    } orders[] = {
        {"356796486310001", "41870001", "型号: iPhone 12"},
        {"356796486310002", "41870001", "型号: iPhone 13"},
        {"356796486310003", "41870001", "型号: iPhone 14"},
        {"356796486310004", "41870001", "型号: iPhone 15"},
        {"356796486310005", "AB-17", nullptr},
    };
    {
        ResultArchive archive(archiveFile());
        BatchLedger ledger;
        ledger.setService("9", "苹果基础信息查询", *Money::parse("0.5"));
        ledger.setArchive(&archive);
        for (const Order& order : orders) ledger.orderPlaced(order.identifier, order.reference);
        for (const Order& order : orders) {
            if (order.result) ledger.resultArrived(order.identifier, order.reference, "完成", order.result);
        }
        ASSERT_TRUE(archive.flush());
    }
    std::string all;
    for (const Order& order : orders) all += std::string(order.identifier) + "\n";
    const CliRun found = run({"find", all});
    EXPECT_EQ(found.code, kExitOk) << found.err;
    EXPECT_EQ(lines(found.out), 5) << found.out;
    for (const Order& order : orders) {
        SCOPED_TRACE(order.identifier);
        const std::string line = std::string(order.identifier) + "\t9\t苹果基础信息查询\t";
        const std::size_t at = found.out.find(line);
        ASSERT_NE(at, std::string::npos) << found.out;
        const std::string rest = found.out.substr(at, found.out.find('\n', at) - at);
        EXPECT_NE(rest.find(std::string("\t") + order.reference + "\t" + (order.result ? "完成" : "查询中") + "\t0.5\t" +
                            (order.result ? order.result : "")),
                  std::string::npos)
            << rest;
    }
    const CliRun spent = spentToday();
    ASSERT_EQ(spent.code, kExitOk) << spent.err;
    EXPECT_NE(spent.out.find("total\t\t\t5\t2.5\n"), std::string::npos) << spent.out;
}

// The archive lost a killed run's last commits: two orders gone, one result missing. The next
// run submits nothing and puts them back from the history.
TEST_F(CliArchiveRestore, ARunCatchesTheArchiveUpWithItsHistory) {
    const std::vector<std::string> ids{"356796486300001", "356796486300002", "356796486300003"};
    test::writeFileBytes(home_ / "input.txt", ids[0] + "\n" + ids[1] + "\n" + ids[2] + "\n");
    const std::vector<std::string> runArgs{"run", "--service", "9", "--input", pathToUtf8(home_ / "input.txt"),
                                           "--interval", "0", "--quiet"};
    ASSERT_EQ(run(runArgs).code, kExitOk);
    const CliRun before = run({"find", ids[0], ids[1], ids[2]});
    ASSERT_EQ(entries(before.out).size(), 3u) << before.out;
    test::execSql(archiveFile(), ("DELETE FROM results WHERE identifier IN ('" + ids[0] + "', '" + ids[1] +
                                  "'); UPDATE results SET status = '查询中', result = '' WHERE identifier = '" + ids[2] + "';")
                                     .c_str());
    ASSERT_NE(spentToday().out.find("total\t\t\t1\t0.5\n"), std::string::npos);

    const CliRun again = run(runArgs);
    EXPECT_EQ(again.code, kExitOk) << again.err;
    for (const std::string& id : ids) EXPECT_EQ(simulator_->submitCount(id), 1) << id;
    const double charged = 100.0 - *simulator_->credit("demo");
    EXPECT_EQ(charged, 1.5);
    EXPECT_NE(spentToday().out.find("total\t\t\t3\t1.5\n"), std::string::npos) << spentToday().out;
    const CliRun after = run({"find", ids[0], ids[1], ids[2]});
    EXPECT_EQ(after.code, kExitOk) << after.err;
    EXPECT_EQ(entries(after.out), entries(before.out));  // the same reference, status, price and result
}

}  // namespace
}  // namespace tarvo::cli
