/*
 * Builds small result tables, turns a row or the title row into label data, and puts that data
 * into label layouts. makeTable supplies the tables: row 0 holds the titles and the identifiers
 * start at row 1. The fixed time kNow makes the date and time texts predictable. The later tests
 * follow one path: data is built, applyLabelData copies it into the items, and noteChanged then
 * updates the data and the layout together.
 */
#include "labels/label_data.h"

#include <gtest/gtest.h>

#include "core/table_layout.h"

namespace tarvo {
namespace {

// The one-digit month and minute show the zero padding, as in "2026/01/31" and "14:05"; the
// seconds appear in neither text.
const LocalDateTime kNow{2026, 1, 31, 14, 5, 9};

// A table for a service with the given field-name lines and one row per identifier.
ResultTable makeTable(const std::string& fields, const std::vector<std::string>& identifiers) {
    ResultTable table;
    rebuildForService(table, fields);
    for (const std::string& id : identifiers) appendRecord(table, id);
    return table;
}

TEST(LabelData, RowDataFollowsTheOverrideOrder) {
    struct Case {
        std::string fields;
        std::string identifier;
        std::string serialNumber, imei;  // expected; "-" = key missing
    };
    const Case cases[] = {
        {"型号\r\n颜色", "356789012345678", "-", "356789012345678"},  // 15 characters: IMEI
        {"型号\r\nIMEI", "356789012345678", "-", "from column"},      // a column titled IMEI wins
        {"型号", "F2LXK0ABHG7F", "F2LXK0ABHG7F", "-"},                // 12 characters
        {"型号", "C02XK0ABHG", "C02XK0ABHG", "-"},                    // 10 characters
        {"型号", "C02XK0ABHG7", "-", "-"},                            // 11 characters: neither
    };
    for (const Case& c : cases) {
        ResultTable table = makeTable(c.fields, {c.identifier});
        // Fills the result columns by title, so a column titled IMEI carries a text that can't be
        // confused with the identifier.
        for (int column = col::kFirstResult; column < table.columnCount(); ++column) {
            table.setCellText(1, column, table.cellText(0, column) == "IMEI" ? "from column" : "v");
        }
        const LabelData data = buildRowLabelData(table, 1, kNow, {});
        // A missing key has to be told apart from an empty value, so it reads as "-".
        const auto read = [&](const char* key) { return data.contains(key) ? data.value(key) : "-"; };
        EXPECT_EQ(read("SerialNumber"), c.serialNumber) << c.identifier;
        EXPECT_EQ(read("IMEI"), c.imei) << c.identifier;
        EXPECT_EQ(data.value("-IMEI/SN-"), c.identifier);
        EXPECT_EQ(data.value("型号"), "v");
        EXPECT_EQ(data.value("ID"), "1");
        EXPECT_FALSE(data.contains(""));  // the check column is skipped
    }
}

TEST(LabelData, DateTimeAndNotes) {
    // 备注2 is the first field listed, so it lands in the first result column and competes with the
    // second note, which is empty.
    ResultTable table = makeTable("备注2\r\n型号", {"A1"});
    table.setCellText(1, col::kFirstResult, "from the service");
    const LabelNotes notes = {"n1", "", "n3", "", "n5"};
    const LabelData data = buildRowLabelData(table, 1, kNow, notes);
    EXPECT_EQ(data.value("日期"), "2026/01/31");
    EXPECT_EQ(data.value("时间"), "14:05");
    EXPECT_EQ(data.value("备注1"), "n1");
    EXPECT_EQ(data.value("备注2"), "");  // the note box wins over the column
    EXPECT_EQ(data.value("备注5"), "n5");
    EXPECT_FALSE(data.contains("价格"));
    EXPECT_EQ(labelTimeText({2026, 1, 1, 9, 3, 0}), "09:03");
    EXPECT_EQ(labelTimeText({2026, 1, 1, 21, 3, 0}), "21:03");  // 24-hour clock forced
}

TEST(LabelData, TitleDataShowsPlaceholders) {
    // Without identifiers the table has only its title row, and each column's title doubles as its
    // value.
    ResultTable table = makeTable("型号\r\n颜色", {});
    const LabelData data = buildTitleLabelData(table, kNow, {});
    EXPECT_EQ(data.value("型号"), "型号");
    EXPECT_EQ(data.value("状态"), "状态");
    EXPECT_EQ(data.value("日期"), "2026/01/31");

    LabelLayout layout = makeLabelLayout({"型号", "颜色", "价格"});
    layout.items[0].showTitle = true;
    applyLabelData(layout, data);
    // The title and the value are both 型号 here, hence the doubled text.
    EXPECT_EQ(layout.items[0].text, "型号:型号");
    EXPECT_EQ(layout.items[1].text, "颜色");  // show-title off: its own name, left out when printing
    EXPECT_EQ(layout.items[2].value, "");
}

TEST(LabelData, NoteChangedOnlyWithAnItemOfThatName) {
    LabelLayout layout = makeLabelLayout({"型号", "备注1"});
    LabelData data;
    // With no item named 价格, the call returns no indexes and leaves the data without that key.
    EXPECT_TRUE(noteChanged(layout, data, "价格", "99").empty());
    EXPECT_FALSE(data.contains("价格"));

    layout = makeLabelLayout({"价格", "型号", "价格"});
    layout.items[0].showTitle = true;
    // The result lists the indexes of the items that changed, here both 价格 items; item 1 has
    // another name.
    EXPECT_EQ(noteChanged(layout, data, "价格", "99"), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(layout.items[0].text, "价格:99");
    EXPECT_EQ(layout.items[2].text, "99");
    EXPECT_EQ(data.value("价格"), "99");

    // The next row rebuilds the data: the price is gone until its box is edited again.
    ResultTable table = makeTable("型号", {"A1"});
    // The rebuilt data has no 价格, so the item loses "99" and falls back to its name, without a
    // colon although its title is on.
    applyLabelData(layout, buildRowLabelData(table, 1, kNow, {}));
    EXPECT_EQ(layout.items[0].text, "价格");
}

TEST(LabelData, ClearAfterPrintOrder) {
    // The price comes between 备注3 and 备注4, so the order can't be produced by counting the notes
    // up.
    EXPECT_EQ(clearAfterPrintOrder(),
              (std::array<std::string_view, 6>{"备注1", "备注2", "备注3", "价格", "备注4", "备注5"}));
}

}  // namespace
}  // namespace tarvo
