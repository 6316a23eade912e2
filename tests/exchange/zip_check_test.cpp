/*
 * Checks that isCompleteZipFile accepts a workbook the exporter has just written and refuses an
 * empty file, plain text, a missing file and the same workbook cut short.
 */
#include "exchange/zip_check.h"

#include <gtest/gtest.h>

#include <string>

#include "core/result_table.h"
#include "core/table_layout.h"
#include "exchange/spreadsheet_exporter.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::TempDir;

TEST(ZipCheck, AWrittenWorkbookIsWholeAndCutOrForeignFilesAreNot) {
    TempDir dir;
    ResultTable table;
    rebuildForService(table, "型号");
    appendRecord(table, "356796486300001");
    const auto book = dir / "book.xlsx";
    ASSERT_TRUE(SpreadsheetExporter::write(ExportSheet::fromTable(table, {1, 2}), book).saved());
    std::string why;
    EXPECT_TRUE(isCompleteZipFile(book, &why)) << why;

    const std::string bytes = test::readFileBytes(book);
    struct Case {
        std::string name;
        std::string content;
    };
    // A ZIP file closes with an end record of at least 22 bytes, so losing the last 10 bytes
    // damages it while the data before it stays whole.
    const Case broken[] = {
        {"empty.xlsx", ""},
        {"cut.xlsx", bytes.substr(0, bytes.size() / 2)},
        {"tail-cut.xlsx", bytes.substr(0, bytes.size() - 10)},
        {"text.xlsx", std::string(200, 'x')},
    };
    for (const Case& c : broken) {
        test::writeFileBytes(dir / c.name, c.content);
        // Emptied so that the reason from the case before cannot pass for this one's.
        why.clear();
        EXPECT_FALSE(isCompleteZipFile(dir / c.name, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    EXPECT_FALSE(isCompleteZipFile(dir / "missing.xlsx", &why));
}

}  // namespace
}  // namespace tarvo
