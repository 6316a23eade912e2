/*
 * Checks the export of a result table to an xlsx workbook by writing real files into a temporary
 * folder and reading them back. A column filter picks columns of the ResultTable,
 * ExportSheet::fromTable takes their cells, SpreadsheetExporter::write saves them, and readXlsx
 * returns the cells and styles to compare. Other tests make the write fail, cancel it or let it
 * replace a file: the outcome must tell what happened and no partial or temporary file may stay
 * behind.
 */
#include "exchange/spreadsheet_exporter.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/table_layout.h"
#include "exchange/export_columns.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"

namespace tarvo {
namespace {

using test::readXlsx;
using test::TempDir;
using test::XlsxBook;

// Check, ID, -IMEI/SN-, 单号, 状态, 型号, 备注: texts that a spreadsheet would otherwise turn into
// numbers or formulas, colours the query engine sets, and wide characters.
ResultTable sampleTable() {
    ResultTable table;
    rebuildForService(table, "型号\r\n备注");
    const char* rows[][2] = {
        {"351234567890123", "=1+1"},
        {"F2LXK0ABCDEF", "+86 123"},
        {"12", "-5"},
        {"00012", "@home"},
    };
    for (const auto& row : rows) {
        const int r = appendRecord(table, row[0]);
        table.setCellText(r, col::kStatus, "完成");
        table.setCellText(r, col::kFirstResult, "iPhone 15 Pro Max 全网通");
        table.setCellText(r, col::kFirstResult + 1, row[1]);
    }
    table.setCellText(3, col::kId, "12");
    // Three cells get a colour of their own and the rest keep the default. The style test counts
    // formats from this, so another colour here changes its expected number.
    table.setTextColour(1, col::kStatus, kGreen);
    table.setTextColour(2, col::kStatus, kRed);
    table.setTextColour(3, col::kFirstResult, 0xFF8000);  // 0x00BBGGRR: blue FF, green 80
    return table;
}

// The checks are EXPECT because GoogleTest's ASSERT macros can only be used in functions returning
// void. After a failed write the test therefore goes on, with the reason already recorded.
XlsxBook exportAndRead(const ResultTable& table, const ExportColumnFilter& filter, const std::filesystem::path& file) {
    const ExportOutcome outcome = SpreadsheetExporter::write(ExportSheet::fromTable(table, filter.columns(table)), file);
    EXPECT_TRUE(outcome.saved()) << outcome.reason;
    XlsxBook book = readXlsx(file);
    EXPECT_TRUE(book.opened) << book.error;
    return book;
}

TEST(SpreadsheetExporter, OneClickWritesEveryTextColumnAsStrings) {
    TempDir dir;
    const ResultTable table = sampleTable();
    const XlsxBook book = exportAndRead(table, ExportColumnFilter::textColumns(), dir / "一键.xlsx");
    EXPECT_EQ(book.sheetNames, std::vector<std::string>{"Sheet1"});
    // Five rows are the header and four records. A wrong size ends the test here, since the loops
    // below compare cells by position.
    ASSERT_EQ(book.rowCount(), 5);
    ASSERT_EQ(book.columnCount(), 6);  // check-mark column left out, the rest packed
    // Header first, then every cell as it stands in the grid.
    for (int r = 0; r < table.rowCount(); ++r) {
        for (int c = 1; c < table.columnCount(); ++c) {
            // Column 0 of the table is the check mark, so table column c lies in sheet column c -
            // 1.
            EXPECT_EQ(book.text(r, c - 1), table.cellText(r, c)) << r << "," << c;
        }
    }
    EXPECT_EQ(book.text(0, 1), "-IMEI/SN-");
    // IDs, IMEIs and texts that look like formulas are string cells, never numbers or formulas.
    for (const auto& [position, cell] : book.cells) {
        if (cell.text.empty()) continue;
        // A workbook can store a string in two ways, and both will do: "s" points into the shared
        // string table, "inlineStr" keeps the text in the cell itself.
        EXPECT_TRUE(cell.type == "s" || cell.type == "inlineStr") << cell.text << " is of type " << cell.type;
        EXPECT_FALSE(cell.formula) << cell.text;
    }
    EXPECT_EQ(book.text(1, 1), "351234567890123");
    EXPECT_EQ(book.text(1, 5), "=1+1");
    EXPECT_EQ(book.text(3, 0), "12");
    EXPECT_EQ(book.text(3, 5), "-5");
    EXPECT_EQ(book.text(4, 1), "00012");
}

TEST(SpreadsheetExporter, CellsAreCentredInTheirTextColour) {
    TempDir dir;
    const XlsxBook book = exportAndRead(sampleTable(), ExportColumnFilter::textColumns(), dir / "colours.xlsx");
    // Finds a cell's format through its style index. A missing cell or an index past the end gives
    // an empty style, so the comparison fails instead of reading out of bounds.
    const auto style = [&](int row, int column) {
        const test::XlsxCell* cell = book.cell(row, column);
        EXPECT_NE(cell, nullptr);
        return cell && cell->style < static_cast<int>(book.styles.size()) ? book.styles[cell->style] : test::XlsxStyle{};
    };
    EXPECT_EQ(style(1, 3).fontColour, "FF008000");  // green 0x8000
    EXPECT_EQ(style(2, 3).fontColour, "FFFF0000");  // red 0xFF
    // The table's colour has blue in the high byte, the workbook's has alpha, red, green, blue.
    // 0xFF8000 is blue FF, green 80, red 00, and so becomes FF 00 80 FF.
    EXPECT_EQ(style(3, 4).fontColour, "FF0080FF");
    EXPECT_EQ(style(0, 0).fontColour, "FF000000");  // the grid's default text colour
    EXPECT_EQ(style(4, 4).fontColour, "FF000000");
    for (const auto& [position, cell] : book.cells) {
        // at() throws on an index outside the styles, so a cell that points to a format the
        // workbook lacks fails the test.
        EXPECT_EQ(book.styles.at(cell.style).horizontal, "center") << position.first << "," << position.second;
    }
    // One format per distinct colour (black, green, red, orange) besides the workbook's default.
    EXPECT_EQ(book.styles.size(), 5u);
}

TEST(SpreadsheetExporter, HeaderFrozenAndWidthsFitted) {
    TempDir dir;
    const XlsxBook book = exportAndRead(sampleTable(), ExportColumnFilter::textColumns(), dir / "layout.xlsx");
    EXPECT_TRUE(book.headerFrozen);
    ASSERT_EQ(book.columns.size(), 6u);
    std::map<int, double> widths;
    for (const auto& column : book.columns) {
        // A column entry can span several columns, so its width is noted for each column from
        // first to last.
        for (int c = column.first; c <= column.last; ++c) widths[c] = column.width;
    }
    // "351234567890123" is 15 wide; "iPhone 15 Pro Max 全网通" 18 + 3 wide characters = 24.
    EXPECT_GT(widths[1], 15);
    EXPECT_GT(widths[4], 24);
    EXPECT_GT(widths[4], widths[1]);
    // The ID column holds short texts such as "12". Were all columns given one width, the checks
    // above could still pass, but not this one.
    EXPECT_LT(widths[0], widths[1]);
}

TEST(SpreadsheetExporter, CustomExportPacksTheChosenColumns) {
    TempDir dir;
    const ResultTable table = sampleTable();
    // The flags go by table column: 1 and 4 are set, ID and status, and they land in sheet columns
    // 0 and 1 without a gap. The table has seven columns and the list five flags; columns beyond
    // the list are left out.
    const XlsxBook book = exportAndRead(table, ExportColumnFilter::selected({false, true, false, false, true}), dir / "c.xlsx");
    ASSERT_EQ(book.columnCount(), 2);
    EXPECT_EQ(book.text(0, 0), "ID");
    EXPECT_EQ(book.text(0, 1), "状态");
    EXPECT_EQ(book.text(2, 1), "完成");
    // Only the check column chosen: an empty sheet.
    const XlsxBook empty = exportAndRead(table, ExportColumnFilter::selected({true}), dir / "empty.xlsx");
    EXPECT_EQ(empty.cells.size(), 0u);
    EXPECT_EQ(empty.sheetNames, std::vector<std::string>{"Sheet1"});
}

TEST(SpreadsheetExporter, ReplacesAnExistingFileAndLeavesNoTemporaryFiles) {
    TempDir dir;
    const auto file = dir / "out.xlsx";
    // The old content is no workbook, so reading the file back with success shows that it was
    // replaced and not added to.
    test::writeFileBytes(file, "old");
    exportAndRead(sampleTable(), ExportColumnFilter::textColumns(), file);
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "out.xlsx");
    }
    EXPECT_EQ(entries, 1);
}

TEST(SpreadsheetExporter, FailuresNameTheReasonAndLeaveNothing) {
    TempDir dir;
    const ExportSheet sheet = ExportSheet::fromTable(sampleTable(), {1, 2});
    // No such folder.
    ExportOutcome outcome = SpreadsheetExporter::write(sheet, dir / "missing" / "out.xlsx");
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Failed);
    EXPECT_FALSE(outcome.reason.empty());
    // The name is taken by a folder: the finished workbook cannot be put in its place.
    std::filesystem::create_directory(dir / "taken.xlsx");
    outcome = SpreadsheetExporter::write(sheet, dir / "taken.xlsx");
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Failed);
    EXPECT_FALSE(outcome.reason.empty());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "taken.xlsx"));
    // The one entry allowed is the folder taken.xlsx itself. The first failure must not have
    // created the missing folder either.
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 1);  // no temporary file left behind
}

TEST(SpreadsheetExporter, ReadOnlyFolderIsRefused) {
    TempDir dir;
    const auto folder = dir / "locked";
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // Permission bits do not stop root, so a probe file tells whether the folder really refuses
    // writing. If it does not, the permissions are given back before the skip, because the probe
    // can only be removed from a writable folder.
    if (std::ofstream(folder / "probe")) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        GTEST_SKIP() << "this user writes into read-only folders (root)";
    }
    const ExportOutcome outcome = SpreadsheetExporter::write(ExportSheet::fromTable(sampleTable(), {1}), folder / "out.xlsx");
    // Given back before the checks, so that the folder can be cleaned up whatever they find.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Failed);
    // The first letter is left out so that both "Permission" and "permission" match.
    EXPECT_NE(outcome.reason.find("ermission"), std::string::npos) << outcome.reason;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

TEST(SpreadsheetExporter, CancelledExportLeavesNoFile) {
    TempDir dir;
    ResultTable table = sampleTable();
    // 2000 more records make the export long enough to report progress several times. The
    // identifiers run from 351234567891000 to 351234567892999, all of 15 digits.
    for (int i = 0; i < 2000; ++i) appendRecord(table, "35123456789" + std::to_string(1000 + i));
    int calls = 0;
    const ExportOutcome outcome = SpreadsheetExporter::write(
        ExportSheet::fromTable(table, {1, 2, 3}), dir / "cancelled.xlsx", [&](int written, int rows) {
            EXPECT_EQ(rows, table.rowCount());
            EXPECT_GT(written, 0);
            // Returning false asks the export to stop. Calls one and two return true and the third
            // false, so a count of exactly three shows that no call follows the refusal.
            return ++calls < 3;
        });
    EXPECT_EQ(outcome.status, ExportOutcome::Status::Cancelled);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(SpreadsheetExporter, CellsKeepTheirTextUpToTheCellLimitInCharacters) {
    // A cell holds 32,767 characters (UTF-16 units), whatever their bytes; texts that look like
    // the workbook's own character codes read back as written.
    struct Case {
        std::string text;
        std::string expected;
    };
    // An emoji takes two units and is never split: 16,383 of them fill 32,766 units, and the one
    // unit left over stays unused.
    const Case cases[] = {
        {repeated("全", 20000), repeated("全", 20000)},        // 60,000 bytes, whole
        {repeated("全", 40000), repeated("全", 32767)},        // cut at the limit
        {repeated("a", 32767), repeated("a", 32767)},          // exactly the limit
        {repeated("😀", 20000), repeated("😀", 16383)},        // two units each
        {"_x0041_", "_x0041_"},                                 // not "A"
        {"a_x005F_b _X0041_ _x41_ _x00e9_", "a_x005F_b _X0041_ _x41_ _x00e9_"},
    };
    TempDir dir;
    // With one column each addCell fills a row of its own: the heading is row 0 and case i is row
    // i + 1.
    ExportSheet sheet(1);
    sheet.addCell("标题");
    for (const Case& c : cases) sheet.addCell(c.text);
    const ExportOutcome outcome = SpreadsheetExporter::write(sheet, dir / "long.xlsx");
    ASSERT_TRUE(outcome.saved()) << outcome.reason;
    // Only two cases pass the limit: 40,000 wide characters, and 20,000 emoji, which make 40,000
    // units.
    EXPECT_EQ(outcome.truncatedCells, 2);
    const XlsxBook book = readXlsx(dir / "long.xlsx");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both texts, up to tens of
        // thousands of bytes, on a failure.
        EXPECT_TRUE(book.text(static_cast<int>(i + 1), 0) == cases[i].expected)
            << "case " << i << ": " << book.text(static_cast<int>(i + 1), 0).size() << " bytes read back";
    }
}

TEST(SpreadsheetExporter, DisplayWidthCountsWideCharactersTwice) {
    EXPECT_EQ(SpreadsheetExporter::displayWidth("abc"), 3);
    EXPECT_EQ(SpreadsheetExporter::displayWidth("型号"), 4);
    // One for A, two for the wide character and two for the full-width letter.
    EXPECT_EQ(SpreadsheetExporter::displayWidth("A全Ｂ"), 5);
    EXPECT_EQ(SpreadsheetExporter::displayWidth(""), 0);
}

}  // namespace
}  // namespace tarvo
