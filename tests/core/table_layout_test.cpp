/*
 * Builds result tables from a service's field text and checks the header, the records and the
 * comparison between the two. Row 0 holds the column titles and records start at row 1. Rebuilding
 * sets the columns and leaves just that header row, so it comes before the records are appended,
 * and the header check then compares the table with the text of a service.
 */
#include "core/table_layout.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {
std::vector<std::string> headers(const ResultTable& table) {
    std::vector<std::string> out;
    for (int c = 0; c < table.columnCount(); ++c) out.push_back(table.cellText(0, c));
    return out;
}
}  // namespace

TEST(TableLayout, ColumnsFollowTheServiceFieldNames) {
    struct Case {
        const char* info;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {"", "ID", "-IMEI/SN-", "单号", "状态", "结果"}},
        {"A\r\n\r\nB\r\n", {"", "ID", "-IMEI/SN-", "单号", "状态", "A", "B"}},
        {"型号\r\nFind My iPhone", {"", "ID", "-IMEI/SN-", "单号", "状态", "型号", "Find My iPhone"}},
        {"a\nb", {"", "ID", "-IMEI/SN-", "单号", "状态", "a\nb"}},  // only CR LF separates names
        // Line breaks only: no field, so "结果", and the expected header agrees with the table.
        {"\r\n", {"", "ID", "-IMEI/SN-", "单号", "状态", "结果"}},
        {"\r\n\r\n\r\n", {"", "ID", "-IMEI/SN-", "单号", "状态", "结果"}},
    };
    for (const auto& c : cases) {
        ResultTable table;
        appendRecord(table, "x");  // rows of the previous service are dropped
        rebuildForService(table, c.info);
        EXPECT_EQ(headers(table), c.expected) << c.info;
        EXPECT_EQ(table.rowCount(), 1);
        EXPECT_TRUE(table.isCheckColumn(0));
        EXPECT_EQ(table.columnWidth(0), 25);
        EXPECT_TRUE(headerMatchesService(table, c.info)) << c.info;
    }
}

TEST(TableLayout, HeaderCheckSpotsAHistoryOfAnotherShape) {
    ResultTable table;
    rebuildForService(table, "型号\r\n颜色");
    // The line is the titles joined without a separator: the hyphens belong to the title
    // "-IMEI/SN-", and the empty title of column 0 adds nothing.
    EXPECT_EQ(expectedHeaderLine("型号\r\n颜色"), "ID-IMEI/SN-单号状态型号颜色");
    EXPECT_EQ(expectedHeaderLine(""), "ID-IMEI/SN-单号状态结果");
    // A trailing CR LF ends the last name and adds no field, so this text still describes the same
    // two result columns.
    EXPECT_TRUE(headerMatchesService(table, "型号\r\n颜色\r\n"));
    EXPECT_FALSE(headerMatchesService(table, "型号"));
    EXPECT_FALSE(headerMatchesService(table, ""));
}

TEST(TableLayout, RecordsAreCheckedNumberedAndUpperCased) {
    ResultTable table;
    rebuildForService(table, "");
    // The return value is the new record's row, which equals the number in its ID cell because the
    // header takes row 0.
    EXPECT_EQ(appendRecord(table, "f17abc"), 1);
    EXPECT_EQ(appendRecord(table, "356796486317319"), 2);
    EXPECT_EQ(table.cellText(1, 1), "1");
    EXPECT_EQ(table.cellText(1, 2), "F17ABC");
    EXPECT_EQ(table.cellText(2, 1), "2");
    EXPECT_TRUE(table.isChecked(2));
    EXPECT_EQ(table.columnWidth(2), 120);
}
