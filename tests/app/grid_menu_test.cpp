// The results grid's pop-up menu and double-click against the simulator: the items, the check
// marks, the copy commands (clipboard texts exact), "重新查询" and the answer shown for a row.
#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>

#include <mutex>

#include "api/json_document.h"
#include "app/gui/main/grid_context_menu.h"
#include "core/table_layout.h"
#include "gui_harness.h"
#include "gui_test_main.h"
#include "platform/clipboard.h"
#include "platform/qt_text.h"

namespace tarvo::test {
namespace {

// Each case builds its own GuiHarness, logs in and drives the results grid through real menu
// actions or mouse events, then checks what came out: clipboard text, recorded message boxes,
// simulator counters and the table itself. The helpers change the results table under its lock and
// refresh the model once the lock is released, so the grid follows. Row 0 of the table holds the
// titles, so records start at row 1 and rowCount is one more than the number of records.
QMenu* gridMenu(GuiHarness& h) { return h.window().controls().resultGrid->findChild<QMenu*>(QStringLiteral("右键菜单")); }

// Finds an action by its exact text. A missing item is recorded as a failure without ending the
// test, and null comes back, which is why trigger checks before using it.
QAction* item(GuiHarness& h, const char* text) {
    for (QAction* action : gridMenu(h)->actions()) {
        if (action->text() == QString::fromUtf8(text)) return action;
    }
    ADD_FAILURE() << "no item " << text;
    return nullptr;
}

void trigger(GuiHarness& h, const char* text) {
    QAction* action = item(h, text);
    if (action) action->trigger();
    // Lets events the action has posted run before the caller checks results. Longer work, such as
    // a batch or the column fit, still needs its own wait.
    QApplication::processEvents();
}

// Writes to the table directly, not through the model, so the refresh is what brings the text to
// the grid. The inner braces end the lock first, so refreshNow runs without it held.
void setCell(GuiHarness& h, int row, int column, const std::string& text) {
    {
        std::lock_guard guard(h.window().state().results.lock());
        h.window().state().results.table().setCellText(row, column, text);
    }
    h.window().resultModel().refreshNow();
}

void setChecked(GuiHarness& h, int row, bool checked) {
    {
        std::lock_guard guard(h.window().state().results.lock());
        h.window().state().results.table().setChecked(row, checked);
    }
    h.window().resultModel().refreshNow();
}

int checkedCount(GuiHarness& h) {
    std::lock_guard guard(h.window().state().results.lock());
    int count = 0;
    // Starts at 1 to leave out the title row; isChecked adds 1 for a checked record and 0
    // otherwise.
    for (int row = 1; row < h.window().state().results.table().rowCount(); ++row) count += h.window().state().results.table().isChecked(row);
    return count;
}

TEST(GridMenu, PopsUpOnRightClickWithItsItemsInOrder) {
    GuiHarness h;
    h.startAndLogIn();
    QTableView* grid = h.window().controls().resultGrid;
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), grid->viewport()->mapToGlobal(QPoint(20, 20)));
    QApplication::sendEvent(grid->viewport(), &event);
    ASSERT_NE(gridMenu(h), nullptr);
    // sendEvent returns only when the handler has finished, so this wait is reached only if the
    // menu opens without blocking.
    EXPECT_TRUE(QTest::qWaitFor([&] { return gridMenu(h)->isVisible(); }, kWaitMs));
    QStringList texts;
    for (QAction* action : gridMenu(h)->actions()) texts << action->text();
    // Comparing whole lists catches a missing, extra or moved item. A separator would fail too, as
    // it is an action with its own, empty text.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("打印选中"), QStringLiteral("刷新列宽"), QStringLiteral("全部选中"), QStringLiteral("全部取消"),
                                  QStringLiteral("复制IMEI"), QStringLiteral("复制整行"), QStringLiteral("重新查询"),
                                  QStringLiteral("查看以前的结果")}));
    gridMenu(h)->hide();
}

TEST(GridMenu, CheckMarksAndCopyCommandsPutExactTextsOnTheClipboard) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    h.importText(QStringLiteral("AAAAAAAAA1 BBBBBBBBB2 CCCCCCCCC3"));
    // Imported records arrive checked, so clearing row 2 leaves rows 1 and 3 for the copy below.
    setChecked(h, 2, false);
    const QString copied = QStringLiteral("复制成功！");

    trigger(h, "复制IMEI");
    EXPECT_EQ(clipboardText(), "AAAAAAAAA1\r\nCCCCCCCCC3\r\n");
    // The count runs from the start of the harness, so it is 1 here and 2 after the second copy.
    EXPECT_EQ(GuiHarness::shownCount(copied), 1);

    trigger(h, "全部选中");
    EXPECT_EQ(checkedCount(h), 3);
    EXPECT_EQ(h.window().resultModel().data(h.window().resultModel().index(1, 0), Qt::CheckStateRole).toInt(),
              Qt::Checked)
        << "the grid shows the marks at once";
    trigger(h, "全部取消");
    EXPECT_EQ(checkedCount(h), 0);

    // Nothing checked: an empty text, and the message all the same.
    setClipboardText("before");
    trigger(h, "复制整行");
    // The clipboard held "before", so an empty text here shows that the copy replaced it.
    EXPECT_EQ(clipboardText(), "");
    EXPECT_EQ(GuiHarness::shownCount(copied), 2);

    // Two records of a nine-column table: every cell from ID on stands on its own line.
    setChecked(h, 1, true);
    setChecked(h, 3, true);
    setCell(h, 3, 4, "完成");
    setCell(h, 3, 5, "iPhone 12");
    trigger(h, "复制整行");
    // Column 0, the check mark, is left out. Row 3 gives 3, CCCCCCCCC3, an empty line for column
    // 3, then the texts set in columns 4 and 5. Empty cells still give a line end, and nothing
    // extra separates the records.
    EXPECT_EQ(clipboardText(), "1\r\nAAAAAAAAA1\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n"
                               "3\r\nCCCCCCCCC3\r\n\r\n完成\r\niPhone 12\r\n\r\n\r\n\r\n\r\n\r\n");
}

// "刷新列宽" fits every row: the widest cell sits far below the first thousand rows and is
// wider than any former cap; a hidden column stays hidden and the table keeps the widths.
TEST(GridMenu, FitColumnWidthsMeasuresEveryRow) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    {
        std::lock_guard guard(h.window().state().results.lock());
        // Appending directly avoids an import of 1500 records. The last i, 1499, gives
        // 356796481001499, the identifier measured further down.
        for (int i = 0; i < 1500; ++i) appendRecord(h.window().state().results.table(), std::to_string(356796481000000 + i));
    }
    h.window().resultModel().refreshNow();
    ASSERT_EQ(h.rowCount(), 1501);
    const std::string wide = "型号 iPhone 15 Pro Max 256GB 原色钛金属 美版有锁 " + std::string(60, 'W');
    setCell(h, 1400, col::kFirstResult, wide);
    setCell(h, 7, col::kFirstResult, "short");
    {
        std::lock_guard guard(h.window().state().results.lock());
        // Width 0 is how the table marks a hidden column; the fit must leave it at 0.
        h.window().state().results.table().setColumnWidth(col::kFirstResult + 1, 0);
    }
    h.window().resultModel().refreshNow();

    QTableView* view = h.window().controls().resultGrid;
    // Measuring with the view's own font keeps the expected width right whatever font the platform
    // supplies.
    const QFontMetrics metrics(view->font());
    const int needed = metrics.horizontalAdvance(toQString(wide));
    EXPECT_GT(needed, 480);
    trigger(h, "刷新列宽");
    // The fit runs in slices; its widths arrive together.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->columnWidth(col::kFirstResult) >= needed; }, kWaitMs));
    EXPECT_LT(view->columnWidth(col::kFirstResult), needed + 40) << "fitted, not just wide";
    EXPECT_GE(view->columnWidth(col::kIdentifier), metrics.horizontalAdvance(QStringLiteral("356796481001499")));
    EXPECT_TRUE(view->isColumnHidden(col::kFirstResult + 1) || view->columnWidth(col::kFirstResult + 1) == 0);
    // Taken after the wait, so the lock is not held while events run. Being declared after the
    // harness, the guard also lets go before the window is destroyed.
    std::lock_guard guard(h.window().state().results.lock());
    EXPECT_EQ(h.window().state().results.table().columnWidth(col::kFirstResult), view->columnWidth(col::kFirstResult));
    EXPECT_EQ(h.window().state().results.table().columnWidth(col::kFirstResult + 1), 0);
}

// Columns 1 to 5 give the five lines; the header check pins which column each setCell below writes
// to.
TEST(GridMenu, CopyRowOfAResultColumnTableGivesFiveLines) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("301");  // no field names: the single column 结果
    h.importText(QStringLiteral("356796486317319"));
    ASSERT_EQ(h.header(), (std::vector<std::string>{"", "ID", "-IMEI/SN-", "单号", "状态", "结果"}));
    setCell(h, 1, 3, "100234");
    setCell(h, 1, 4, "完成");
    setCell(h, 1, 5, "已激活");
    trigger(h, "复制整行");
    EXPECT_EQ(clipboardText(), "1\r\n356796486317319\r\n100234\r\n完成\r\n已激活\r\n");
}

TEST(GridMenu, RequeryClearsTheCheckedRecordsAndStartsABatchLockedWhileItRuns) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    const std::string first = "356796486317319";
    const std::string second = "356796486317327";
    h.importText(QString::fromStdString(first + " " + second));
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    ASSERT_EQ(h.cell(1, 4), "完成");
    ASSERT_EQ(h.cell(2, 4), "完成");
    // References from the first batch are kept for comparison: a new one proves a fresh
    // submission, an unchanged one proves the record was left alone.
    const std::string firstReference = h.cell(1, 3);
    const std::string secondReference = h.cell(2, 3);
    ASSERT_EQ(h.simulator().submitCount(first), 1);

    setChecked(h, 2, false);
    // Must be set before the trigger, because the question is asked and answered while the action
    // runs.
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);  // the question before anything is cleared
    trigger(h, "重新查询");
    // Nothing waits between the trigger and this check, so the batch must already be running when
    // trigger returns.
    EXPECT_NE(h.window().batch().phase(), BatchController::Phase::Idle) << "a batch started";
    EXPECT_FALSE(item(h, "重新查询")->isEnabled()) << "locked during the batch";
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_TRUE(item(h, "重新查询")->isEnabled());

    EXPECT_EQ(h.simulator().submitCount(first), 2) << "the cleared record was submitted afresh";
    EXPECT_EQ(h.cell(1, 4), "完成");
    EXPECT_NE(h.cell(1, 3), firstReference);
    EXPECT_EQ(h.simulator().submitCount(second), 1) << "the unchecked record kept its result";
    EXPECT_EQ(h.cell(2, 3), secondReference);
}

TEST(GridDoubleClick, ShowsAndCopiesTheIndentedAnswerForTheCursorRowsReference) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    h.importText(QStringLiteral("356796486317319 356796486317327"));
    const std::string errorText = "余额不足";  // a failed submission leaves its message in 单号
    setCell(h, 2, 3, errorText);

    QTableView* grid = h.window().controls().resultGrid;
    // Taken before the clicks, so the later check shows that the click and double-click together
    // ask for one answer, not two.
    const int results = h.simulator().requestCount(sim::Endpoint::Result);
    const QRect cell = grid->visualRect(h.window().resultModel().index(1, 2));
    ASSERT_TRUE(cell.isValid());
    // The spy must exist before the clicks, or an early signal would go uncounted.
    QSignalSpy shown(&h.window().gridMenu(), &GridContextMenu::answerShown);
    // A real double-click: the first click lands, then the second press arrives as a double-click.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.count() == 1; }, kWaitMs));
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Result), results + 1);

    JsonDocument expected;
    // The expected text comes from asking the simulator directly and indenting the answer with the
    // same JsonDocument. This must stay below the request count check, since it sends a result
    // request of its own.
    ASSERT_TRUE(expected.load(ApiClient(h.window().state().connection.account).result(errorText), true));
    const std::string json = expected.toJson(true);
    EXPECT_NE(json.find("Invalid Order ID!"), std::string::npos) << json;
    EXPECT_NE(json.find('\n'), std::string::npos) << "indented";
    ASSERT_FALSE(MessageBoxes::shown().empty());
    EXPECT_EQ(MessageBoxes::shown().back().title, QStringLiteral("返回信息"));
    EXPECT_EQ(toUtf8(MessageBoxes::shown().back().text), json);
    EXPECT_EQ(clipboardText(), json);
}

}  // namespace
}  // namespace tarvo::test
