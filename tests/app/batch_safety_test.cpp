// The window's batch never loses a record or a result: no import window over a running batch,
// a poll interval that is checked where it is typed, a history file that is not ours set aside,
// and failed backups told in 标签1 and once per batch as a message (and asked about at close).
#include <QCloseEvent>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QLabel>
#include <QSignalSpy>
#include <QTimer>

#include "core/history_store.h"
#include "engine/batch_session.h"
#include "batch_fixture.h"
#include "gui_harness.h"
#include "gui_test_main.h"

namespace tarvo::test {
namespace {

bool importWindowVisible(GuiHarness& h) {
    for (FastImportWindow* w : h.window().findChildren<FastImportWindow*>()) {
        if (w->isVisible()) return true;
    }
    return false;
}

TEST(BatchSafety, ImportPressedThenStartBeforeTheBalanceArrivesOpensNoWindowOverTheBatch) {
    GuiHarness h;
    h.startAndLogIn();
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    h.selectService("9");
    h.importText(kImeis);
    h.simulator().setLatencyMs(400);  // the balance for 导入 takes a while

    QSignalSpy balances(&h.window(), &MainWindow::balanceShown);
    QTest::mouseClick(h.button("超级按钮1"), Qt::LeftButton);
    h.pressStartStop();
    ASSERT_EQ(h.window().batch().phase(), BatchController::Phase::Running);
    bool openedDuringBatch = false;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        openedDuringBatch = openedDuringBatch || importWindowVisible(h);
        return h.window().batch().phase() == BatchController::Phase::Idle;
    }, kWaitMs));
    // Both balance answers are back: the one 导入 asked for and the one after the batch.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        openedDuringBatch = openedDuringBatch || importWindowVisible(h);
        return balances.count() >= 2;
    }, kWaitMs));
    EXPECT_EQ(balances.count(), 2);
    EXPECT_FALSE(openedDuringBatch);
    EXPECT_FALSE(importWindowVisible(h));
    EXPECT_EQ(GuiHarness::shownStartingWith(QStringLiteral("查询完成\r\n")), 1);
    EXPECT_EQ(rowsWithStatus(h, "完成"), 3) << "no record was added that the batch did not query";
    EXPECT_EQ(h.statusPart(2), QStringLiteral("未完成：0"));

    // While the import window is open no batch starts (a click that reaches the button anyway).
    h.simulator().setLatencyMs(0);
    FastImportWindow* dialog = h.openImport();
    ASSERT_NE(dialog, nullptr);
    h.window().batch().startStopPressed();
    EXPECT_EQ(h.window().batch().phase(), BatchController::Phase::Idle);
    dialog->reject();
}

TEST(BatchSafety, PollIntervalIsCheckedWhereItIsTyped) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    h.importText(kImeis);

    // Above a day: refused with a message, nothing starts.
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("86401"));
    h.pressStartStop();
    EXPECT_EQ(GuiHarness::shownCount(toQString(kPollIntervalTooLongMessage)), 1);
    EXPECT_EQ(h.window().batch().phase(), BatchController::Phase::Idle);
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Submit), 0);

    // Negative: counts as 0, and the batch ends (it used to wait until Stop).
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("-1"));
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(GuiHarness::shownStartingWith(QStringLiteral("查询完成\r\n")), 1);
    EXPECT_EQ(rowsWithStatus(h, "完成"), 3);
}

// A history file that is not ours, found when the service is picked: the operator is told where
// it was kept, and the batch's saves go into a new file.
TEST(BatchSafety, ForeignHistoryFileIsKeptAsideAndTheBatchSaved) {
    GuiHarness h;
    h.startAndLogIn();
    const std::string foreign("an older grid file, not a database\x01\x02");
    writeFileBytes(*h.files().historyFile("9"), foreign);
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    h.selectService("9");
    ASSERT_FALSE(MessageBoxes::shown().empty());
    EXPECT_EQ(MessageBoxes::shown().back().title, QStringLiteral("历史记录"));
    EXPECT_TRUE(MessageBoxes::shown().back().text.contains(QStringLiteral("9.egd.unreadable")))
        << MessageBoxes::shown().back().text.toStdString();

    h.importText(kImeis);
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(readFileBytes(h.files().historyFolder() / pathFromUtf8("9.egd.unreadable")), foreign);
    ResultTable saved;
    ASSERT_TRUE(HistoryStore(*h.files().historyFile("9")).load(saved));
    EXPECT_EQ(saved.rowCount(), 4);
    EXPECT_NE(h.child<QLabel>("标签1")->text(), QStringLiteral("备份失败"));
}

// Records refused for credit made no order: the next batch, after a top-up, submits them again
// and finishes them, while the paid record is not submitted again.
TEST(BatchSafety, NextBatchSubmitsAgainWhatWasRefusedBeforeAnOrder) {
    GuiHarness h;
    h.startAndLogIn();
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    h.selectService("9");
    h.importText(kImeis);
    // The service runs out of credit after the first order (the balance at 开始 still paid for all).
    const QStringList imeis = kImeis.split('\n');
    sim::Scenario outOfCredit;
    outOfCredit.submitError = "Your Credits have been finished!";
    for (int i = 1; i < imeis.size(); ++i) h.simulator().setScenario(imeis[i].toStdString(), outOfCredit);
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    int refused = 0;
    for (int row = 1; row < h.rowCount(); ++row) refused += h.cell(row, col::kReference) == "余额不足！" ? 1 : 0;
    EXPECT_EQ(refused, 2);

    for (int i = 1; i < imeis.size(); ++i) h.simulator().setScenario(imeis[i].toStdString(), {});  // topped up
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(rowsWithStatus(h, "完成"), 3);
    for (int row = 1; row < h.rowCount(); ++row) {
        const std::string identifier = h.cell(row, col::kIdentifier);
        EXPECT_EQ(h.simulator().referenceIdsFor(identifier), std::vector<std::string>{h.cell(row, col::kReference)})
            << identifier;
    }
}

// A history that cannot be written: the save at Start shows "备份失败" in 标签1 and the reason once;
// no "may be charged" mark can be kept, so nothing is submitted and the batch stops saying why.
// Closing the window asks before it drops results that could not be saved.
TEST(BatchSafety, UnwritableHistoryIsToldOnceAndNothingIsSubmitted) {
    GuiHarness h(endlessPollsConfig());
    prepareThreeImeis(h);
    // The history folder becomes a file: nothing can be written there any more.
    std::filesystem::remove_all(h.files().historyFolder());
    writeFileBytes(h.files().historyFolder(), "in the way");
    QLabel* label = h.child<QLabel>("标签1");
    const auto failureBoxes = [] {
        int n = 0;
        for (const auto& box : MessageBoxes::shown()) {
            if (box.title == QStringLiteral("备份失败")) {
                EXPECT_TRUE(box.text.contains(QStringLiteral("9.egd"))) << box.text.toStdString();
                ++n;
            }
        }
        return n;
    };

    h.pressStartStop();  // the save at Start fails, and so does the first mark
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(label->text(), QStringLiteral("备份失败"));
    EXPECT_EQ(failureBoxes(), 1) << "once per batch, not at every save";
    int stopped = 0;
    for (const auto& box : MessageBoxes::shown()) stopped += box.text.contains(QStringLiteral("已停止提交新的查询"));
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Submit), 0);
    EXPECT_EQ(rowsWithStatus(h, ""), 3) << "the records stay as they were";

    // Closing: "你要确认关闭吗？" Yes, then the failed save asks again; No keeps the window.
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::No);
    QCloseEvent close;
    QApplication::sendEvent(&h.window(), &close);
    EXPECT_FALSE(close.isAccepted());
    const auto& last = MessageBoxes::shown().back();
    EXPECT_EQ(last.kind, MessageBoxes::Kind::Question);
    EXPECT_TRUE(last.text.contains(QStringLiteral("仍要关闭吗"))) << last.text.toStdString();
}

// The disk fills while the last results arrive: the save at the end fails, and the window says so
// (with the reason) instead of "查询完成".
TEST(BatchSafety, FailedLastSaveIsToldInsteadOfBatchDone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    GuiHarness h;
    const std::filesystem::path folder = h.files().historyFolder();
    std::filesystem::create_directories(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    struct Unmount {
        std::filesystem::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{folder};
    sim::Scenario pending;
    sim::ScriptedAnswer notReady;
    notReady.status = "1";
    pending.answers.push_back(notReady);
    for (const QString& imei : kImeis.split('\n')) h.simulator().setScenario(imei.toStdString(), pending);
    prepareThreeImeis(h);

    h.pressStartStop();
    // Every record is submitted and polled (its reference number is in the file); then the disk fills.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto references = h.simulator().referenceIds();
        if (references.size() != 3) return false;
        for (const auto& reference : references) {
            if (h.simulator().pollCount(reference) == 0) return false;
        }
        return true;
    }, kWaitMs));
    {
        const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        const std::string block(4096, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    for (const QString& imei : kImeis.split('\n')) h.simulator().setScenario(imei.toStdString(), {});
    ASSERT_TRUE(h.waitUntilIdle());

    EXPECT_EQ(GuiHarness::shownStartingWith(QStringLiteral("查询完成")), 0);
    int told = 0;
    for (const auto& box : MessageBoxes::shown()) {
        if (box.text.startsWith(toQString(kBatchDoneNotSavedPrefix))) {
            ++told;
            EXPECT_TRUE(box.text.contains(QStringLiteral("磁盘已满"))) << box.text.toStdString();
        }
    }
    EXPECT_EQ(told, 1);
    EXPECT_EQ(rowsWithStatus(h, "完成"), 3) << "the results stay in the table";
}

}  // namespace
}  // namespace tarvo::test
