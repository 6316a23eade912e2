// tarvo-cli's workbooks: "run --xlsx" after a batch against the simulator, and "export" of the
// saved history file with chosen columns, read back from the written files.
#include <gtest/gtest.h>

#include <sstream>

#include "app/cli/cli_commands.h"
#include "cli_in_process.h"
#include "app/cli/cli_export.h"
#include "app/cli/cli_options.h"
#include "core/history_store.h"
#include "core/path_text.h"
#include "core/program_files.h"
#include "sim/simulator.h"
#include "support/sql_exec.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"

namespace tarvo::cli {
namespace {

using test::readXlsx;
using test::XlsxBook;

using test::CliRun;

class CliExportTest : public ::testing::Test {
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

    std::string path(const std::string& name) const { return pathToUtf8(home_ / name); }

    test::TempDir home_;
    std::unique_ptr<sim::Simulator> simulator_;
};

TEST_F(CliExportTest, RunWritesTheFinishedTableAsTheOneClickExport) {
    test::writeFileBytes(home_ / "input.txt", "356796486300001\n356796486300002\nF2LXK0ABCDEF\n");
    const CliRun batch = run({"run", "--service", "9", "--input", path("input.txt"), "--interval", "0", "--quiet",
                              "--xlsx", path("批量.xlsx")});
    ASSERT_EQ(batch.code, 0) << batch.err;
    const XlsxBook book = readXlsx(home_ / "批量.xlsx");
    ASSERT_TRUE(book.opened) << book.error;
    ASSERT_EQ(book.rowCount(), 4);
    EXPECT_EQ(book.text(0, 0), "ID");
    EXPECT_EQ(book.text(0, 1), "-IMEI/SN-");
    EXPECT_EQ(book.text(1, 1), "356796486300001");
    EXPECT_EQ(book.cell(1, 1)->type == "n", false);
    // The workbook holds what the printed table holds, line for line.
    std::istringstream printed(batch.out);
    std::string line;
    for (int r = 0; std::getline(printed, line); ++r) {
        std::string joined;
        for (int c = 0; c < book.columnCount(); ++c) joined += (c ? "\t" : "") + book.text(r, c);
        EXPECT_EQ(joined, line) << "row " << r;
    }
    EXPECT_TRUE(book.headerFrozen);
}

TEST_F(CliExportTest, ExportWritesChosenColumnsOfTheSavedHistory) {
    test::writeFileBytes(home_ / "input.txt", "356796486300001 356796486300002");
    ASSERT_EQ(run({"run", "--service", "9", "--input", path("input.txt"), "--interval", "0", "--quiet"}).code, 0);
    ResultTable saved;
    ASSERT_TRUE(HistoryStore(*ProgramFiles(home_.path()).historyFile("9")).load(saved));

    const CliRun exported = run({"export", "--service", "9", "--output", path("out.xlsx"), "--columns", "1,4"});
    ASSERT_EQ(exported.code, 0) << exported.err;
    const XlsxBook book = readXlsx(home_ / "out.xlsx");
    ASSERT_EQ(book.columnCount(), 2);
    ASSERT_EQ(book.rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(book.text(r, 0), saved.cellText(r, 1));
        EXPECT_EQ(book.text(r, 1), saved.cellText(r, 4));
    }
    EXPECT_EQ(book.text(1, 1), "完成");

    // Without --columns: every text column; column 0 never.
    ASSERT_EQ(run({"export", "--service", "9", "--output", path("all.xlsx")}).code, 0);
    EXPECT_EQ(readXlsx(home_ / "all.xlsx").columnCount(), saved.columnCount() - 1);
}

// A damaged row of the history is not exported, and the command says so instead of exiting 0; the
// history file stays as it was.
TEST_F(CliExportTest, ExportOfAHistoryWithADamagedRowSaysWhatIsLeftOut) {
    test::writeFileBytes(home_ / "input.txt", "356796486300001 356796486300002 356796486300003");
    ASSERT_EQ(run({"run", "--service", "9", "--input", path("input.txt"), "--interval", "0", "--quiet"}).code, 0);
    const auto history = *ProgramFiles(home_.path()).historyFile("9");
    test::execSql(history, "UPDATE rows SET cells = x'ff00ff' WHERE row = 2;");
    const std::string before = test::readFileBytes(history);

    const CliRun exported = run({"export", "--service", "9", "--output", path("out.xlsx")});
    EXPECT_EQ(exported.code, kExitUnfinished);
    EXPECT_NE(exported.err.find("1 row of " + pathToUtf8(history) + " could not be read"), std::string::npos)
        << exported.err;
    const XlsxBook book = readXlsx(home_ / "out.xlsx");
    ASSERT_EQ(book.rowCount(), 3) << "the header and the two readable records";
    EXPECT_EQ(book.text(1, 1), "356796486300001");
    EXPECT_EQ(book.text(2, 1), "356796486300003");
    EXPECT_EQ(test::readFileBytes(history), before);
}

TEST_F(CliExportTest, ExportRefusesWhatItCannotDo) {
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* message;
    };
    test::writeFileBytes(home_ / "input.txt", "356796486300001");
    ASSERT_EQ(run({"run", "--service", "9", "--input", path("input.txt"), "--interval", "0", "--quiet"}).code, 0);
    const Case cases[] = {
        {{"export", "--service", "77", "--output", path("x.xlsx")}, 1, "no saved results for service 77"},
        {{"export", "--service", "../9", "--output", path("x.xlsx")}, 1, "cannot name a history file"},
        {{"export", "--service", "9", "--output", path("x.xlsx"), "--columns", "1,-2"}, 2, "column numbers"},
        {{"export", "--service", "9", "--output", path("x.xlsx"), "--columns", "1,99"}, 2, "there is no column 99"},
        {{"export", "--service", "9", "--output", path("missing/x.xlsx")}, 1, "cannot write the workbook"},
        {{"export", "--service", "9"}, 2, "export needs --service ID and --output FILE"},
    };
    for (const Case& c : cases) {
        const CliRun result = run(c.args);
        EXPECT_EQ(result.code, c.code) << c.args.back();
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_FALSE(std::filesystem::exists(home_ / "x.xlsx"));
}

TEST(CliColumnList, ParsesIndexes) {
    std::string error;
    EXPECT_EQ(parseColumnList("1,2,4", &error), (ColumnSelection{false, true, true, false, true}));
    EXPECT_EQ(parseColumnList("3", &error), (ColumnSelection{false, false, false, true}));
    for (const char* bad : {"", "1,", ",1", "a", "1;2", "1 2", "-1", "999999"}) {
        EXPECT_FALSE(parseColumnList(bad, &error).has_value()) << bad;
    }
}

TEST_F(CliExportTest, AFileNameThatIsNotUtf8IsRefusedWithAMessage) {
    // Put together as text: a path object cannot even hold such a name on Windows.
    const CliRun refused = run({"export", "--service", "9", "--output", pathToUtf8(home_.path()) + "/\xB5\xEA.xlsx"});
    EXPECT_EQ(refused.code, 2);
    EXPECT_NE(refused.err.find("not UTF-8"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace tarvo::cli
