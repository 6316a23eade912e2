// The window's batch never loses a record or a result: no import window over a running batch,
// a poll interval that is checked where it is typed, a history file that is not ours set aside,
// and failed backups told in 标签1 and once per batch as a message (and asked about at close).
#include <QCloseEvent>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>

#include "archive/result_archive.h"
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
    ASSERT_EQ(h.window().batch().phase(), BatchController::Phase::Preparing);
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

// The rows of a service's history file as the next start of the program finds them.
ResultTable savedHistory(GuiHarness& h, const std::string& serviceId) {
    ResultTable saved;
    EXPECT_TRUE(HistoryStore(*h.files().historyFile(serviceId), HistoryAccess::ReadOnly).load(saved)) << serviceId;
    return saved;
}

// A click on the service list's row, as the operator's mouse gives it.
void clickServiceRow(GuiHarness& h, const std::string& id) {
    QTableWidget* grid = h.window().controls().serviceGrid;
    const int row = h.serviceRow(id);
    ASSERT_GE(row, 0);
    const QRect cell = grid->visualRect(grid->model()->index(row, service_grid::kName));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
}

// 开始 waits for the balance while the operator clicks another service: the batch still runs the
// rows it was pressed for, under their service, and nothing of the other service is sent.
TEST(BatchSafety, AServiceClickDuringTheBalanceWaitSendsNothingToAnotherService) {
    GuiHarness h;
    h.startAndLogIn();
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    const QStringList others{QStringLiteral("356796486311114"), QStringLiteral("356796486311122")};
    h.selectService("12");
    h.importText(others.join('\n'));
    h.selectService("9");
    h.importText(kImeis);
    const double creditBefore = h.simulator().credit(kDemoUser).value_or(-1);

    h.simulator().setLatencyMs(600);  // the balance at 开始 takes a while
    h.pressStartStop();
    ASSERT_EQ(h.window().batch().phase(), BatchController::Phase::Preparing);
    clickServiceRow(h, "12");
    h.window().controls().serviceGrid->setCurrentCell(h.serviceRow("12"), service_grid::kName);  // even so
    EXPECT_EQ(h.window().state().choice.selected.id, "9");
    for (const char* name : {"超级按钮6", "超级按钮1", "超级按钮9"}) EXPECT_FALSE(h.button(name)->isEnabled()) << name;
    h.simulator().setLatencyMs(0);
    ASSERT_TRUE(h.waitUntilIdle());

    EXPECT_EQ(h.window().state().choice.selected.id, "9");
    EXPECT_EQ(rowsWithStatus(h, "完成"), 3);
    for (const QString& imei : kImeis.split('\n')) EXPECT_EQ(h.simulator().submitCount(imei.toStdString()), 1) << imei.toStdString();
    for (const QString& imei : others) EXPECT_EQ(h.simulator().submitCount(imei.toStdString()), 0) << imei.toStdString();
    EXPECT_DOUBLE_EQ(h.simulator().credit(kDemoUser).value_or(-1), creditBefore - 1.5) << "three orders at service 9's price";
    // Each service's file holds its own rows: 9's results, 12's rows untouched.
    EXPECT_EQ(savedHistory(h, "9").rowCount(), 4);
    const ResultTable other = savedHistory(h, "12");
    ASSERT_EQ(other.rowCount(), 3);
    for (int row = 1; row < 3; ++row) EXPECT_EQ(other.cellText(row, col::kReference), "");
    ASSERT_TRUE(h.window().archive().flush());
    for (const ArchivedResult& entry : h.window().archive().find({others[0].toStdString(), others[1].toStdString()})) {
        ADD_FAILURE() << "archived for service " << entry.serviceId << ": " << entry.identifier;
    }
}

// Closing during a batch stops it as Stop does: the results that came are in the history file
// and every order and result is in the archive before the program is asked to end.
TEST(BatchSafety, ClosingDuringABatchKeepsEveryResultAndOrder) {
    GuiHarness h;
    const QStringList imeis = kImeis.split('\n');
    sim::Scenario pending;  // "still running" at every poll
    sim::ScriptedAnswer notReady;
    notReady.status = "1";
    pending.answers.push_back(notReady);
    h.simulator().setScenario(imeis[1].toStdString(), pending);
    h.simulator().setScenario(imeis[2].toStdString(), pending);
    prepareThreeImeis(h);
    h.pressStartStop();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return h.simulator().referenceIds().size() == 3 && h.cell(1, col::kStatus) == "完成";
    }, kWaitMs));

    QSignalSpy ended(&h.window(), &MainWindow::endRequested);
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    QCloseEvent close;
    QApplication::sendEvent(&h.window(), &close);
    EXPECT_EQ(MessageBoxes::shown().back().text, toQString(kCloseBatchQuestion));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended.count() > 0; }, kWaitMs));
    EXPECT_FALSE(h.window().batch().threadsRunning()) << "the stop waited for the requests on their way";

    // Read back as the next start finds them: a new reader of each file.
    const ResultTable saved = savedHistory(h, "9");
    ASSERT_EQ(saved.rowCount(), 4);
    ResultArchive archive(h.files().resultArchive(), ResultArchive::Mode::ReadOnly);
    for (int row = 1; row < 4; ++row) {
        const std::string identifier = saved.cellText(row, col::kIdentifier);
        const std::vector<std::string> references = h.simulator().referenceIdsFor(identifier);
        ASSERT_EQ(references.size(), 1u) << identifier;
        EXPECT_EQ(saved.cellText(row, col::kReference), references[0]) << identifier;
        const std::vector<ArchivedResult> entries = archive.find({identifier});
        ASSERT_EQ(entries.size(), 1u) << identifier;
        EXPECT_EQ(entries[0].reference, references[0]);
        EXPECT_EQ(entries[0].status, row == 1 ? "完成" : "查询中") << identifier;
    }
    EXPECT_EQ(saved.cellText(1, col::kStatus), "完成");
    EXPECT_NE(saved.cellText(1, col::kFirstResult), "");
}

// A second close while the stop waits for a hanging request ends at once, with the history
// saved and the archive committed.
TEST(BatchSafety, ASecondCloseDuringTheStopEndsAtOnceWithWhatIsThere) {
    GuiHarness h(endlessPollsConfig());
    prepareThreeImeis(h);
    h.pressStartStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.simulator().referenceIds().size() == 3; }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsWithStatus(h, "查询中") == 3; }, kWaitMs));
    h.simulator().setLatencyMs(60000);  // the polls on their way hang

    QSignalSpy ended(&h.window(), &MainWindow::endRequested);
    MessageBoxes::setNextAnswer(MessageBoxes::Answer::Yes);
    QCloseEvent first;
    QApplication::sendEvent(&h.window(), &first);
    EXPECT_EQ(h.window().batch().phase(), BatchController::Phase::Stopping);
    const std::size_t asked = MessageBoxes::shown().size();
    QCloseEvent second;
    QApplication::sendEvent(&h.window(), &second);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(MessageBoxes::shown().size(), asked) << "the second close asks nothing";

    const ResultTable saved = savedHistory(h, "9");
    ASSERT_EQ(saved.rowCount(), 4);
    ResultArchive archive(h.files().resultArchive(), ResultArchive::Mode::ReadOnly);
    for (int row = 1; row < 4; ++row) {
        const std::string identifier = saved.cellText(row, col::kIdentifier);
        EXPECT_EQ(saved.cellText(row, col::kReference), h.simulator().referenceIdsFor(identifier).at(0));
        EXPECT_EQ(archive.find({identifier}).size(), 1u) << identifier;
    }
    h.simulator().setLatencyMs(0);  // lets the hanging requests end before the window goes
}

// Imported rows are in the history file at once: they come back after another service was
// picked, and in a new window over the same program folder. Also a paste of 100,000 serials.
TEST(BatchSafety, ImportedRowsSurviveAServiceSwitchAndARestart) {
    QString large;
    for (int i = 0; i < 100000; ++i) large += QStringLiteral("SN%1XY\n").arg(i, 8, 10, QLatin1Char('0'));
    const struct {
        const char* service;
        QString text;
        int records;
        const char* last;
    } cases[] = {
        {"9", kImeis, 3, "356796486317335"},
        {"10", large, 100000, "SN00099999XY"},  // free: the balance pays for any number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        GuiHarness h;
        h.startAndLogIn();
        h.selectService(c.service);
        h.importText(c.text);
        ASSERT_EQ(h.rowCount(), c.records + 1);
        EXPECT_EQ(savedHistory(h, c.service).rowCount(), c.records + 1) << "written by the import itself";

        h.selectService("12");
        ASSERT_EQ(h.rowCount(), 1);
        h.selectService(c.service);
        ASSERT_EQ(h.rowCount(), c.records + 1);
        EXPECT_EQ(h.cell(c.records, col::kIdentifier), c.last);

        h.importText(QStringLiteral("356796486311114"));
        h.closeWindow();  // no close sequence, as after a crash
        h.startAndLogIn();
        h.selectService(c.service);
        ASSERT_EQ(h.rowCount(), c.records + 2);
        EXPECT_EQ(h.cell(c.records, col::kIdentifier), c.last);
        EXPECT_EQ(h.cell(c.records + 1, col::kIdentifier), "356796486311114");
    }
}

}  // namespace
}  // namespace tarvo::test
