// Money in the window: the status bar's expected charge follows the rows, 开始 asks before
// anything is sent when the balance cannot pay, the end message tells the orders and the
// balance, identifiers checked before are marked on import and may be left out, and the search
// box and the grid menu list archived results, which 清空 never removes.
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>

#include "app/gui/main/archive_search.h"
#include "app/gui/main/charge_display.h"
#include "app/gui/main/checked_before_marks.h"
#include "app/gui/dialogs/earlier_results_window.h"
#include "app/gui/main/grid_context_menu.h"
#include "archive/result_archive.h"
#include "core/history_store.h"
#include "batch_fixture.h"
#include "gui_harness.h"
#include "gui_test_main.h"
#include "platform/result_table_model.h"

namespace tarvo::test {
namespace {

// Recalculates the charge on the spot before reading it, so the checks see the figure for the rows
// as they stand and need not wait for the display's own update.
QString chargeText(GuiHarness& h) {
    h.window().chargeDisplay().updateNow();
    return h.window().status().expectedChargeText();
}

// Starts the batch and blocks until it has left Running and the window is idle. The ASSERTs end
// this helper alone: the calling test carries on, and its own later checks are what then show the
// trouble.
void runToEnd(GuiHarness& h) {
    h.pressStartStop();
    // Any phase but Running satisfies this wait, also the one before the batch has begun, so the
    // wait for idle after it is needed too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.window().batch().phase() != BatchController::Phase::Running; }, kWaitMs));
    ASSERT_TRUE(h.waitUntilIdle());
}

// Declared here because the test of the small balance calls it before its definition further down.
// `before` is the number of boxes recorded before the action that should ask.
const MessageBoxes::Shown* waitForQuestion(std::size_t before);

// Looks through the main window's children for a visible results window. A hidden one is passed
// over, so tests close theirs before expecting another; the result is null when none is showing.
EarlierResultsWindow* earlierWindow(GuiHarness& h) {
    EarlierResultsWindow* found = nullptr;
    for (auto* w : h.window().findChildren<EarlierResultsWindow*>()) {
        if (w->isVisible()) found = w;
    }
    return found;
}

TEST(MoneyWindow, TheChargeFollowsTheRowsAndTheEndMessageTellsTheSpending) {
    GuiHarness h;
    prepareThreeImeis(h);
    // A query interval of 0 keeps the batch from spending test time on pauses between queries.
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    EXPECT_EQ(chargeText(h), QStringLiteral("预计扣费 1.5（3条）"));

    runToEnd(h);
    // Finished rows no longer count towards the expected charge: three rows at 0.5 gave 1.5 before
    // the run, and nothing is left to pay for after it.
    EXPECT_EQ(chargeText(h), QStringLiteral("预计扣费 0（0条）"));
    EXPECT_EQ(GuiHarness::shownCount(QStringLiteral("查询完成\r\n本次下单 3 条，按单价应扣 1.5；余额 100 → 98.5")), 1);
    EXPECT_EQ(h.statusPart(0), QStringLiteral("余额：98.5"));
}

TEST(MoneyWindow, ABalanceTooSmallAsksFirstAndCancelSendsNothing) {
    GuiHarness h;
    prepareThreeImeis(h);
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    // 1.2 lies between the price of two rows (1) and of three (1.5), so the question has a part of
    // the batch to offer.
    h.simulator().setCredit("demo", 1.2);

    // The answer is put in place before the press, since the question is answered as soon as it is
    // shown.
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::No);
    // Counted before the press, so a box recorded earlier cannot pass for the new question.
    const std::size_t before = MessageBoxes::shown().size();
    h.pressStartStop();
    ASSERT_NE(waitForQuestion(before), nullptr);
    ASSERT_TRUE(h.waitUntilIdle());
    const MessageBoxes::Shown& asked = MessageBoxes::shown().back();
    EXPECT_EQ(asked.kind, MessageBoxes::Kind::Question);
    EXPECT_TRUE(asked.text.startsWith(QStringLiteral("余额 1.2 不足以支付预计扣费 1.5（3条，每条 0.5）。")))
        << asked.text.toStdString();
    // The offer is the whole number of rows the balance covers: 1.2 / 0.5 is 2.4, so 2 rows for 2
    // × 0.5 = 1.
    EXPECT_TRUE(asked.text.contains(QStringLiteral("只查询余额够付的前 2 条吗？（扣费 1）")));
    EXPECT_EQ(h.window().batch().phase(), BatchController::Phase::Idle);
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Submit), 0);

    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    runToEnd(h);
    // This counts every submit since the simulator started. The refused start added none, so 2 is
    // the second start alone.
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Submit), 2);
    EXPECT_EQ(h.cell(1, col::kStatus), "完成");
    EXPECT_EQ(h.cell(2, col::kStatus), "完成");
    EXPECT_EQ(h.cell(3, col::kReference), "") << "the third row waits for the next batch";
    // 1.2 less 2 × 0.5 leaves 0.2.
    EXPECT_EQ(GuiHarness::shownStartingWith(QStringLiteral("查询完成\r\n本次下单 2 条，按单价应扣 1；余额 1.2 → 0.2")), 1);
}

TEST(MoneyWindow, CheckedBeforeIsMarkedOnImportAndMayBeLeftOut) {
    GuiHarness h;
    prepareThreeImeis(h);
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    runToEnd(h);
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);  // 清空, confirmed
    h.window().selection().clearPressed();
    // Row 0 holds the column titles, so an emptied table still counts one row.
    ASSERT_EQ(h.rowCount(), 1);
    // The archive is flushed first, because the next import looks up the identifiers in it.
    ASSERT_TRUE(h.window().archive().flush());

    // Empties the record of boxes so that the counts below belong to this import, then turns
    // scripted answers on again.
    MessageBoxes::clear();
    MessageBoxes::setScripted(true);
    MessageBoxes::setNextInput(std::nullopt);  // keep them all
    // The first two identifiers were in the batch just archived; the third is new and must stay
    // unmarked.
    h.importText(QStringLiteral("356796486317319\n356796486317327\n356796486399990"));
    EXPECT_EQ(GuiHarness::shownStartingWith(QStringLiteral("导入 3 个，其中 2 个以前查过")), 1);
    ASSERT_EQ(h.rowCount(), 4);
    EXPECT_EQ(h.window().checkedBefore().markedCount(), 2);
    ResultTableModel& model = h.window().resultModel();
    model.refreshNow();
    // The model has no title row, so its row 0 is row 1 of the table: the first imported
    // identifier.
    const QString tip = model.index(0, col::kId).data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.startsWith(QStringLiteral("已于 "))) << tip.toStdString();
    EXPECT_TRUE(tip.endsWith(QStringLiteral(" 在 苹果基础信息查询 查询过"))) << tip.toStdString();
    EXPECT_EQ(model.index(0, col::kId).data(Qt::ForegroundRole).value<QColor>(), ResultTableModel::toQColor(kCheckedBeforeColour));
    // Model row 2 is the new identifier, which has no tooltip at all, not an empty one.
    EXPECT_FALSE(model.index(2, col::kId).data(Qt::ToolTipRole).isValid());

    // The grid menu lists the earlier results of the selected rows.
    h.window().controls().resultGrid->setCurrentIndex(model.index(1, col::kIdentifier));
    // The current cell is in model row 1, the second identifier, so just that identifier's single
    // result is expected in the list.
    h.window().gridMenu().earlierResults();
    EarlierResultsWindow* earlier = earlierWindow(h);
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(earlier->table()->rowCount(), 1);
    EXPECT_EQ(earlier->table()->item(0, 0)->text(), QStringLiteral("356796486317327"));
    EXPECT_EQ(earlier->table()->item(0, 4)->text(), QStringLiteral("完成"));
    earlier->close();

    // Imported again, and this time the ones checked within 30 days are left out.
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    h.window().selection().clearPressed();
    // The answer is a number of days. Both archived results were made moments ago and so fall
    // within 30.
    MessageBoxes::setNextInput(QStringLiteral("30"));
    h.importText(QStringLiteral("356796486317319\n356796486317327\n356796486399990"));
    EXPECT_EQ(GuiHarness::shownCount(QStringLiteral("已去掉 2 个。")), 1);
    // The title row and the one new identifier.
    ASSERT_EQ(h.rowCount(), 2);
    ResultTable saved;
    // Loads the saved file into a table of its own, so the check concerns what was written and not
    // what the window holds in memory.
    ASSERT_TRUE(HistoryStore(*h.files().historyFile("9"), HistoryAccess::ReadOnly).load(saved));
    EXPECT_EQ(saved.rowCount(), 2) << "the file holds what stays, not what was left out";
    // The status bar counts identifiers without the title row, hence 1 where the table has 2 rows.
    EXPECT_EQ(h.statusPart(1), QStringLiteral("总数量：1"));
    EXPECT_EQ(h.cell(1, col::kIdentifier), "356796486399990");
}

TEST(MoneyWindow, TheSearchBoxListsEveryArchivedResultOfPastedIdentifiers) {
    GuiHarness h;
    prepareThreeImeis(h);
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    runToEnd(h);
    ASSERT_TRUE(h.window().archive().flush());

    QLineEdit* box = h.window().findChild<QLineEdit*>(QStringLiteral("搜索框_以前的结果"));
    ASSERT_NE(box, nullptr);
    // Line breaks and spaces both separate identifiers. The first two were queried above and the
    // third was not, so two results are expected from three identifiers.
    box->setText(QStringLiteral("356796486317319\n356796486317335 356796486300000"));
    h.window().archiveSearch().search();
    EarlierResultsWindow* earlier = earlierWindow(h);
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(earlier->table()->rowCount(), 2);
    EXPECT_EQ(earlier->table()->item(1, 0)->text(), QStringLiteral("356796486317335"));
    EXPECT_EQ(earlier->table()->item(1, 1)->text(), QStringLiteral("苹果基础信息查询"));
    EXPECT_EQ(earlier->table()->item(1, 5)->text(), QStringLiteral("0.5"));
    EXPECT_FALSE(earlier->table()->item(1, 6)->text().isEmpty());
    // Closed so that the next search, which finds nothing, starts without a results window on
    // show.
    earlier->close();

    // With nothing archived for any identifier the search answers with a message box.
    box->setText(QStringLiteral("356796486300000"));
    h.window().archiveSearch().search();
    EXPECT_EQ(GuiHarness::shownCount(QString::fromUtf8(kNothingArchivedText)), 1);
}

// The last question box, once it has been asked.
const MessageBoxes::Shown* waitForQuestion(std::size_t before) {
    // Waits for a box that is both new and a question. Other kinds of message arriving first do
    // not end the wait, and running out of time gives null.
    const bool asked = QTest::qWaitFor([&] {
        return MessageBoxes::shown().size() > before && MessageBoxes::shown().back().kind == MessageBoxes::Kind::Question;
    }, kWaitMs);
    // The pointer refers to the recorded list itself, so callers read the text before anything
    // shows a further box.
    return asked ? &MessageBoxes::shown().back() : nullptr;
}

// 过滤重复 is on when the import window opens: a paste with a repeat and an identifier already
// in the table imports each identifier once. Repeats imported with the filter off are named in
// 开始's question, and No sends nothing.
TEST(MoneyWindow, DuplicatesAreFilteredByDefaultAndNamedBeforeTheyArePaid) {
    GuiHarness h;
    prepareThreeImeis(h);
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    h.importText(QStringLiteral("356796486317319 356796486399990 356796486399990"));
    ASSERT_EQ(h.rowCount(), 5) << "one new identifier, once";

    FastImportWindow* dialog = h.openImport();
    ASSERT_NE(dialog, nullptr);
    dialog->findChild<QCheckBox*>(QStringLiteral("选择框2"))->setChecked(false);
    // With the filter off all three pasted identifiers become rows: 5 + 3 = 8, title row included.
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("编辑框_快速导入"))
        ->setPlainText(QStringLiteral("356796486317319 356796486317327 356796486317327"));
    dialog->importPressed();
    ASSERT_EQ(h.rowCount(), 8);

    const std::size_t before = MessageBoxes::shown().size();
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::No);
    h.pressStartStop();
    const MessageBoxes::Shown* asked = waitForQuestion(before);
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(asked->text.startsWith(QStringLiteral("预计扣费 3.5（7条，每条 0.5）"))) << asked->text.toStdString();
    // The first identifier now stands in the table twice and the second three times. The surplus
    // is 1 + 2 = 3 rows, which at 0.5 each makes 1.5.
    EXPECT_TRUE(asked->text.contains(QStringLiteral("有 2 个串号在表中出现不止一次，会被重复扣费（多付 3 条，共 1.5）")))
        << asked->text.toStdString();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Submit), 0);
    EXPECT_EQ(rowsWithStatus(h, ""), 7);
}

// "重新查询" asks before it clears anything: No keeps every row and the file as they were; Yes
// keeps the old reference numbers and results findable in the archive (also one the archive had
// not been told of) and pays once more per row.
TEST(MoneyWindow, RequeryAsksFirstAndKeepsWhatItClearsInTheArchive) {
    GuiHarness h;
    prepareThreeImeis(h);
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    runToEnd(h);
    ASSERT_EQ(rowsWithStatus(h, "完成"), 3);
    // A row whose order the archive never saw (a history brought from elsewhere).
    h.window().state().results.edit([](ResultTable& table) { table.setCellText(3, col::kReference, "40000001"); });
    // Saved after the edit, so the file already contains the foreign reference number and its
    // bytes can serve as the baseline for No.
    ASSERT_TRUE(h.window().backup().save());
    const std::string fileBefore = readFileBytes(*h.files().historyFile("9"));
    // One "reference|status" text per row, stored from index 0, so table row n is entry n - 1.
    std::vector<std::string> rowsBefore;
    for (int row = 1; row < 4; ++row) rowsBefore.push_back(h.cell(row, col::kReference) + "|" + h.cell(row, col::kStatus));
    // Later checks compare with this count, since the first run has already submitted orders.
    const int submits = h.simulator().requestCount(sim::Endpoint::Submit);

    std::size_t before = MessageBoxes::shown().size();
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::No);
    h.window().gridMenu().requery();
    const MessageBoxes::Shown* asked = waitForQuestion(before);
    ASSERT_NE(asked, nullptr);
    EXPECT_TRUE(asked->text.startsWith(QStringLiteral("重新查询将清空选中的 3 行的单号和状态，再提交查询：预计扣费 1.5（3条，每条 0.5）")))
        << asked->text.toStdString();
    ASSERT_TRUE(h.waitUntilIdle());
    for (int row = 1; row < 4; ++row) {
        EXPECT_EQ(h.cell(row, col::kReference) + "|" + h.cell(row, col::kStatus), rowsBefore[row - 1]) << row;
    }
    EXPECT_EQ(readFileBytes(*h.files().historyFile("9")), fileBefore);
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Submit), submits);

    // Counted again: with the old number the first question would end the next wait at once.
    before = MessageBoxes::shown().size();
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    h.window().gridMenu().requery();
    ASSERT_NE(waitForQuestion(before), nullptr);
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(rowsWithStatus(h, "完成"), 3);
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Submit), submits + 3);
    // Entries still waiting to be written are flushed before the archive is searched.
    ASSERT_TRUE(h.window().archive().flush());
    for (int row = 1; row < 4; ++row) {
        const std::string identifier = h.cell(row, col::kIdentifier);
        // The part before the bar is the reference number the row had before it was cleared.
        const std::string oldReference = rowsBefore[row - 1].substr(0, rowsBefore[row - 1].find('|'));
        bool found = false;
        // The second run adds results for the same identifiers, so the search goes through all
        // entries for one with the old reference, a finished status and a result. Row 3's
        // reference, 40000001, was written straight into the table, so finding it shows that
        // requerying archives rows before clearing them.
        for (const ArchivedResult& entry : h.window().archive().find({identifier})) {
            found = found || (entry.reference == oldReference && entry.status == "完成" && !entry.result.empty());
        }
        EXPECT_TRUE(found) << identifier << " " << oldReference;
    }
}

}  // namespace
}  // namespace tarvo::test
