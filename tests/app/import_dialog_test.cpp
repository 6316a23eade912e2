// The simple import: tokens of letters and digits become checked, numbered, upper-cased records.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include "app/gui/import_dialog.h"
#include "core/table_layout.h"
#include "gui_test_main.h"

namespace tarvo {
namespace {

// Takes pasted text through three stages: splitting it into tokens, appending the tokens as
// records to a results table, and doing both from the dialog. The tables are built with
// rebuildForService() first, which leaves row 0 taken, so the first record is row 1. The dialog
// works on the table and lock it is given and reports the number of new rows through its imported
// signal.
TEST(ImportTokens, RunsOfLettersAndDigitsInOrder) {
    const struct {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", {}},
        {" \r\n\t,;", {}},
        {"356796486317319", {"356796486317319"}},
        {"356796486317319\r\n356796486317327\r\n", {"356796486317319", "356796486317327"}},
        {"a1,b2;c3 d4\te5", {"a1", "b2", "c3", "d4", "e5"}},
        {"35-6796-48 6317319", {"35", "6796", "48", "6317319"}},
        {"序列号：F2LXK0ABHG7K。", {"F2LXK0ABHG7K"}},
        {"ｆｕｌｌ１２", {}},  // full-width letters and digits are not ASCII tokens
    };
    for (const auto& c : cases) EXPECT_EQ(importTokens(c.text), c.tokens) << c.text;
}

TEST(ImportIdentifiers, AppendsCheckedUpperCasedNumberedRowsAndWidensTheColumns) {
    ResultTable table;
    TableLock lock;
    rebuildForService(table, "型号\r\n颜色");
    appendRecord(table, "ALREADY1");
    // The result counts the new rows only. ALREADY1 is in row 1, so these two land in rows 2 and
    // 3, and the table has 1 + 1 + 2 = 4 rows.
    EXPECT_EQ(importIdentifiers(table, lock, {"f2lxk0abhg7k", "356796486317319"}), 2);
    ASSERT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.cellText(2, col::kId), "2");
    EXPECT_EQ(table.cellText(2, col::kIdentifier), "F2LXK0ABHG7K");
    EXPECT_EQ(table.cellText(3, col::kId), "3");
    EXPECT_TRUE(table.isChecked(3));
    EXPECT_EQ(table.cellText(3, col::kStatus), "");
    EXPECT_EQ(table.columnWidth(0), 25) << "columns 0 and 1 keep their widths";
    for (int column = 2; column < table.columnCount(); ++column) EXPECT_EQ(table.columnWidth(column), 120);
}

TEST(ImportDialog, CountsWhileTypingAndImportsOnTheButton) {
    ResultTable table;
    TableLock lock;
    rebuildForService(table, "");
    ImportDialog dialog(table, lock);
    QSignalSpy imported(&dialog, &ImportDialog::imported);
    auto* text = dialog.findChild<QPlainTextEdit*>(QStringLiteral("编辑框_导入"));
    auto* button = dialog.findChild<QPushButton*>(QStringLiteral("按钮_导入"));
    EXPECT_FALSE(button->isEnabled()) << "nothing to import yet";
    // The line break and the blank both end a token, which gives three, the last a lone x. The
    // label, the signal's argument and the added rows must agree on 3.
    text->setPlainText(QStringLiteral("356796486317319\n356796486317327 x"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("标签_导入数量"))->text(), QStringLiteral("共 3 个"));
    ASSERT_TRUE(button->isEnabled());
    button->click();
    ASSERT_EQ(imported.count(), 1);
    EXPECT_EQ(imported.front().front().toInt(), 3);
    EXPECT_EQ(table.rowCount(), 4);
    EXPECT_EQ(table.cellText(3, col::kIdentifier), "X");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace tarvo
