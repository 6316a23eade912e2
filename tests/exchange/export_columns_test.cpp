/*
 * Checks how an export picks its columns and how the unticked ones are kept per service. A chooser
 * holds one tick per table column, a stored list of unticked indexes is laid over those ticks, and
 * the resulting selection goes to a filter that turns it into column numbers. The store keeps such
 * an index list in an INI file under a key made from the service's short name. The tests share no
 * state: each builds its own table or its own temporary directory, so they can run in any order.
 */
#include "exchange/export_columns.h"

#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "core/table_layout.h"
#include "core/text_codec.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

// A results table with eight columns: check, ID, -IMEI/SN-, 单号, 状态, 型号, 颜色, 容量.
ResultTable eightColumns() {
    ResultTable table;
    // The three names separated by CRLF become columns 5 to 7, behind the five fixed ones. The
    // index lists in the tests below depend on this layout.
    rebuildForService(table, "型号\r\n颜色\r\n容量");
    return table;
}

std::vector<bool> flags(const ExportColumnChooser& chooser) { return chooser.selection(); }

TEST(ExportColumnChooser, BuildsOneItemPerColumnWithTheCheckColumnUnticked) {
    const ExportColumnChooser chooser = ExportColumnChooser::fromTable(eightColumns());
    ASSERT_EQ(chooser.count(), 8);
    EXPECT_EQ(chooser.itemText(0), "请勿勾选");
    EXPECT_EQ(chooser.itemText(2), "-IMEI/SN-");
    EXPECT_EQ(chooser.itemText(7), "容量");
    EXPECT_EQ(flags(chooser), (std::vector<bool>{false, true, true, true, true, true, true, true}));
    // The text lists unticked indexes, so a fresh chooser gives "0". An empty text would mean that
    // the check column is ticked too.
    EXPECT_EQ(chooser.uncheckedText(), "0");
}

TEST(ExportColumnChooser, AppliesStoredLists) {
    struct Case {
        const char* stored;
        std::vector<bool> expected;
        // The expected return value of applyStored: true when an index past the last column made
        // it tick everything again, column 0 included.
        bool reset;
    };
    const Case cases[] = {
        {"", {false, true, true, true, true, true, true, true}, false},
        {"0,3,7", {false, true, true, false, true, true, true, false}, false},  // the last index fits
        {" 2x,5", {false, true, false, true, true, false, true, true}, false},  // leading digits count
        // Column 2 is unticked first, then 9 does not fit: every column is ticked again.
        {"2,9", {true, true, true, true, true, true, true, true}, true},
        {"8", {true, true, true, true, true, true, true, true}, true},
        {"99999999999999999999999", {true, true, true, true, true, true, true, true}, true},
        // Negative or non-numeric entries name no column and are skipped.
        {"-1,abc,,4", {false, true, true, true, false, true, true, true}, false},
    };
    for (const Case& c : cases) {
        // A stored list only removes ticks from the state it finds, so each case needs a fresh
        // chooser. With "-1,abc,,4" column 0 stays unticked although the list names just column 4.
        ExportColumnChooser chooser = ExportColumnChooser::fromTable(eightColumns());
        EXPECT_EQ(chooser.applyStored(c.stored), c.reset) << c.stored;
        EXPECT_EQ(flags(chooser), c.expected) << c.stored;
    }
}

TEST(ExportColumnChooser, CheckAllInvertAndUncheckIncludeTheCheckColumn) {
    ExportColumnChooser chooser = ExportColumnChooser::fromTable(eightColumns());
    chooser.setChecked(3, false);
    // Before this call columns 0 and 3 are unticked, so they are exactly the ones ticked
    // afterwards. The check column gets no special treatment here; the filter is what keeps it out
    // of an export.
    chooser.invertSelection();
    EXPECT_EQ(flags(chooser), (std::vector<bool>{true, false, false, true, false, false, false, false}));
    EXPECT_EQ(chooser.uncheckedText(), "1,2,4,5,6,7");
    chooser.checkAll();
    EXPECT_TRUE(chooser.isChecked(0));
    EXPECT_EQ(chooser.uncheckedText(), "");
    chooser.uncheckAll();
    EXPECT_EQ(chooser.uncheckedText(), "0,1,2,3,4,5,6,7");
    chooser.setChecked(8, true);  // outside: nothing happens
    EXPECT_EQ(chooser.count(), 8);
}

TEST(ExportColumnChooser, BeforeAServiceOnlyTheCheckColumnIsListed) {
    ResultTable table;
    // Without rebuildForService the table has no text columns yet, just the check column.
    table.setCheckColumn(0);
    const ExportColumnChooser chooser = ExportColumnChooser::fromTable(table);
    ASSERT_EQ(chooser.count(), 1);
    EXPECT_EQ(chooser.itemText(0), "请勿勾选");
    EXPECT_FALSE(chooser.isChecked(0));
    EXPECT_TRUE(ExportColumnFilter::selected(chooser.selection()).columns(table).empty());
}

TEST(ExportColumnFilter, TextColumnsOrTheTickedOnesAndNeverTheCheckColumn) {
    const ResultTable table = eightColumns();
    EXPECT_EQ(ExportColumnFilter::textColumns().columns(table), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // Five flags cover columns 0 to 4, of which 1 and 4 are ticked. Columns 5 to 7 have no flag
    // and count as unticked.
    EXPECT_EQ(ExportColumnFilter::selected({false, true, false, false, true}).columns(table), (std::vector<int>{1, 4}));
    // A ticked check column is skipped; columns past the selection's length are not written.
    EXPECT_EQ(ExportColumnFilter::selected({true, false, true}).columns(table), (std::vector<int>{2}));
    // Selected columns the grid no longer has are left out.
    EXPECT_EQ(ExportColumnFilter::selected(std::vector<bool>(12, true)).columns(table).size(), 7u);
}

TEST(ColumnChoiceStore, StoresPerShortNameAndClearsWhenNothingIsUnticked) {
    test::TempDir dir;
    const auto ini = dir.path() / "file" / "Options.ini";
    ColumnChoiceStore store(ini);
    // With no file yet, load gives the same empty list as for a service with every column ticked,
    // so a first run needs no special case.
    EXPECT_EQ(store.load("Check"), "");
    ASSERT_TRUE(store.save("Check", "0,3"));
    EXPECT_TRUE(std::filesystem::exists(ini));  // file/ was created
    EXPECT_EQ(store.load("Check"), "0,3");
    // Reading through IniFile pins the section and key on disk. A round trip through the store
    // alone would still pass if saving and loading changed together.
    EXPECT_EQ(IniFile(ini).read("列表勾选", "Check"), "0,3");
    ASSERT_TRUE(store.save("其他", "5"));
    // Every column ticked: the earlier list goes, the other service's stays.
    ASSERT_TRUE(store.save("Check", ""));
    EXPECT_EQ(store.load("Check"), "");
    EXPECT_EQ(store.load("其他"), "5");
    // The file is GBK with CRLF line ends, so the UTF-8 literal is converted before it is looked
    // up in the raw bytes.
    EXPECT_NE(test::readFileBytes(ini).find(utf8ToGbk("[列表勾选]\r\n")), std::string::npos);
}

TEST(ColumnChoiceStore, KeysCannotChangeTheFilesStructure) {
    test::TempDir dir;
    const auto ini = dir.path() / "file" / "Options.ini";
    ColumnChoiceStore store(ini);
    // Brackets, the equals sign, CR and LF each become one underscore, so "\r\n[" turns into
    // three.
    EXPECT_EQ(ColumnChoiceStore::keyFor("a]b=c\r\n[d"), "a_b_c___d");
    // Outer blanks are trimmed, then the semicolon, which would start a comment line in an INI
    // file, is replaced.
    EXPECT_EQ(ColumnChoiceStore::keyFor(" ;x "), "_x");
    EXPECT_EQ(ColumnChoiceStore::keyFor("  "), "");
    ASSERT_TRUE(store.save("x]\r\n[配置]\r\nk=v", "1"));
    // Saving under a blank name still reports success; the key list below proves that no entry was
    // written.
    ASSERT_TRUE(store.save("  ", "2"));  // nothing to key it by: nothing stored
    const IniFile file(ini);
    EXPECT_EQ(file.keys("列表勾选"), (std::vector<std::string>{"x____配置___k_v"}));
    // Had the line breaks gone into the file as they are, this section would exist and hold the
    // key k.
    EXPECT_EQ(file.keys("配置"), std::vector<std::string>{});
    // load puts the name through the same mapping as save, so callers pass the raw short name both
    // times.
    EXPECT_EQ(store.load("x]\r\n[配置]\r\nk=v"), "1");
}

}  // namespace
}  // namespace tarvo
