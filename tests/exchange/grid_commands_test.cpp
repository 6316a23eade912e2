/*
 * Checks the commands that act on the checked records of a result table: copying them as text,
 * checking or unchecking all of them, and clearing them before a new query. Each test builds a
 * small table with tableWith, changes checks and cells directly, runs a command and compares the
 * returned text or the cells left behind. Row 0 holds the headings, so records start at row 1. The
 * tests count on appended records being checked from the start.
 */
#include "exchange/grid_commands.h"

#include <gtest/gtest.h>

#include "core/table_layout.h"

using namespace tarvo;

namespace {

// A table with the columns ID, -IMEI/SN-, 单号, 状态, 结果 and one record per identifier.
ResultTable tableWith(std::initializer_list<const char*> identifiers) {
    ResultTable table;
    rebuildForService(table, "");
    for (const char* identifier : identifiers) appendRecord(table, identifier);
    return table;
}

}  // namespace

TEST(GridCommands, CopyTextsCoverCheckedRecordsOnly) {
    ResultTable table = tableWith({"A", "X", "B"});
    table.setChecked(2, false);
    table.setCellText(1, col::kReference, "1001");
    table.setCellText(1, col::kStatus, "完成");
    table.setCellText(1, col::kFirstResult, "型号: iPhone");

    EXPECT_EQ(checkedIdentifiersText(table), "A\r\nB\r\n");
    // A checked record gives five CR LF lines: number, identifier, reference, status and first
    // result. B has no values, so its last three lines are empty but still written, and it keeps
    // the number 3 although it is the second checked record.
    EXPECT_EQ(checkedRowsText(table), "1\r\nA\r\n1001\r\n完成\r\n型号: iPhone\r\n3\r\nB\r\n\r\n\r\n\r\n");

    table.setChecked(3, false);
    EXPECT_EQ(checkedRowsText(table), "1\r\nA\r\n1001\r\n完成\r\n型号: iPhone\r\n");  // five lines

    setAllChecked(table, false);
    EXPECT_EQ(checkedIdentifiersText(table), "");
    EXPECT_EQ(checkedRowsText(table), "");
}

TEST(GridCommands, CheckAllAndNoneLeaveTheHeaderAlone) {
    ResultTable empty = tableWith({});
    setAllChecked(empty, true);  // nothing to check, no error
    EXPECT_FALSE(empty.isChecked(0));

    ResultTable table = tableWith({"A", "B"});
    // Records start out checked, so the false pass shows the clearing and the last true pass shows
    // that the checks come back.
    for (const bool checked : {true, false, true}) {
        setAllChecked(table, checked);
        EXPECT_FALSE(table.isChecked(0));
        EXPECT_EQ(table.isChecked(1), checked);
        EXPECT_EQ(table.isChecked(2), checked);
    }
    setAllChecked(table, false);
    EXPECT_EQ(checkedIdentifiersText(table), "");
}

TEST(GridCommands, RequeryClearsReferenceAndStatusOfCheckedRecords) {
    ResultTable table = tableWith({"A", "B", "C"});
    const char* references[] = {"", "余额不足！", "2002", "3003"};
    for (int row = 1; row <= 3; ++row) {
        table.setCellText(row, col::kReference, references[row]);
        table.setCellText(row, col::kStatus, row == 1 ? "" : "完成");
        table.setCellText(row, col::kFirstResult, "result");
    }
    table.setChecked(3, false);

    // Row 1 had no reference or status to clear and is counted all the same: the number is that of
    // checked records.
    EXPECT_EQ(clearCheckedForRequery(table), 2);
    for (int row = 1; row <= 2; ++row) {
        EXPECT_EQ(table.cellText(row, col::kReference), "") << row;
        EXPECT_EQ(table.cellText(row, col::kStatus), "") << row;
        EXPECT_EQ(table.cellText(row, col::kFirstResult), "result") << row;  // results stay until the new answer
        EXPECT_EQ(table.cellText(row, col::kIdentifier), row == 1 ? "A" : "B");
    }
    EXPECT_EQ(table.cellText(3, col::kReference), "3003");
    EXPECT_EQ(table.cellText(3, col::kStatus), "完成");
    EXPECT_EQ(table.cellText(0, col::kReference), "单号");
    EXPECT_EQ(table.cellText(0, col::kStatus), "状态");
}
