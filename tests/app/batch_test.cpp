// Start and Stop from the window: the empty-table message, the locked controls, "查询完成",
// Stop in the middle of a batch, the backup countdown and the backup on the 31st tick, and the
// window that keeps working while the history is written.
#include <QFontMetrics>
#include <QLabel>
#include <QTableView>
#include <QTimer>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <system_error>
#include <thread>

#include "app/gui/main/backup_clock.h"
#include "app/gui/main/column_fit.h"
#include "batch_fixture.h"
#include "core/history_store.h"
#include "gui_harness.h"
#include "gui_test_main.h"

namespace tarvo::test {
namespace {

struct LockedState {
    bool serviceList, clear, import, timer;
};

LockedState lockedState(GuiHarness& h) {
    const MainControls& c = h.window().controls();
    return {!c.serviceGrid->isEnabled(), !c.clear->isEnabled(), !c.import->isEnabled(), h.window().backup().running()};
}

bool allLocked(const LockedState& s) { return s.serviceList && s.clear && s.import && s.timer; }
// The controls alone (the backup clock runs only while the batch runs).
bool controlsLocked(const LockedState& s) { return s.serviceList && s.clear && s.import; }
bool noneLocked(const LockedState& s) { return !s.serviceList && !s.clear && !s.import && !s.timer; }

TEST(BatchControls, StartWithAnEmptyTableOnlyShowsTheMessage) {
    GuiHarness h;
    h.startAndLogIn();
    h.selectService("9");
    h.pressStartStop();
    ASSERT_EQ(MessageBoxes::shown().size(), 1u);
    EXPECT_EQ(MessageBoxes::shown()[0].text, QStringLiteral("请导入要查询的IMEI/序列号\r\nPlease Submit Your IMEI/SN"));
    EXPECT_EQ(MessageBoxes::shown()[0].title, QStringLiteral("提示"));
    EXPECT_EQ(h.button("超级按钮9")->text(), QStringLiteral("开始"));
    EXPECT_TRUE(noneLocked(lockedState(h)));
    EXPECT_EQ(h.window().batch().phase(), BatchController::Phase::Idle);
    EXPECT_EQ(h.simulator().requestCount(sim::Endpoint::Submit), 0);
}

TEST(BatchControls, AFullBatchLocksTheWindowThenReportsAndUnlocks) {
    sim::SimConfig config = quickConfig();
    config.latencyMs = 100;  // long enough to look at the window while the batch runs
    GuiHarness h(config);
    h.startAndLogIn();
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    h.edit("编辑框_线程")->setText(QStringLiteral("5"));
    h.selectService("9");
    h.importText(kImeis + QStringLiteral("\n356796486317X"));  // the last one is refused by the service

    h.pressStartStop();
    // Locked from the press on, while the balance is on its way; 开始 too.
    EXPECT_EQ(h.window().batch().phase(), BatchController::Phase::Preparing);
    EXPECT_FALSE(h.button("超级按钮9")->isEnabled());
    EXPECT_TRUE(controlsLocked(lockedState(h)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return h.window().batch().phase() == BatchController::Phase::Running; },
                                kWaitMs));
    EXPECT_EQ(h.button("超级按钮9")->text(), QStringLiteral("停止"));
    EXPECT_TRUE(h.button("超级按钮9")->isEnabled());
    EXPECT_TRUE(allLocked(lockedState(h)));
    EXPECT_TRUE(std::filesystem::exists(*h.files().historyFile("9"))) << "saved at Start";

    // "查询完成" once; the button stays disabled through the pause after the save.
    ASSERT_TRUE(QTest::qWaitFor([&] { return GuiHarness::shownStartingWith(QStringLiteral("查询完成\r\n")) > 0; },
                                kWaitMs));
    EXPECT_FALSE(h.button("超级按钮9")->isEnabled());
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(GuiHarness::shownStartingWith(QStringLiteral("查询完成\r\n")), 1);
    EXPECT_EQ(h.button("超级按钮9")->text(), QStringLiteral("开始"));
    EXPECT_TRUE(h.button("超级按钮9")->isEnabled());
    EXPECT_TRUE(noneLocked(lockedState(h)));
    EXPECT_EQ(h.edit("编辑框_线程")->text(), QStringLiteral("20")) << "thread count back to 20";

    EXPECT_EQ(rowsWithStatus(h, "完成"), 3);
    EXPECT_EQ(h.cell(4, col::kStatus), "拒绝");
    for (int row = 1; row <= 3; ++row) {
        EXPECT_FALSE(h.cell(row, col::kReference).empty()) << row;
        EXPECT_FALSE(h.cell(row, col::kFirstResult).empty()) << row;
    }
    EXPECT_EQ(h.statusPart(2), QStringLiteral("未完成：0"));
    EXPECT_EQ(h.statusPart(3), QStringLiteral("已完成：4"));
    // The grid shows what the table holds.
    h.window().resultModel().refreshNow();
    EXPECT_EQ(h.window().resultModel().rowCount(), 4);
    EXPECT_EQ(h.window().resultModel().index(0, col::kStatus).data().toString(), QStringLiteral("完成"));

    // The widths fit the texts as the grid draws them, and the table keeps them for the file.
    QTableView* view = h.window().controls().resultGrid;
    const QFontMetrics metrics(view->font());
    for (const int column : {col::kIdentifier, col::kReference, col::kFirstResult}) {
        const int needed = metrics.horizontalAdvance(toQString(h.cell(1, column)));
        EXPECT_GE(view->columnWidth(column), needed) << column;
        std::lock_guard guard(h.window().state().results.lock());
        EXPECT_EQ(h.window().state().results.table().columnWidth(column), view->columnWidth(column)) << column;
    }
    for (int row = 1; row < h.rowCount(); ++row) {
        EXPECT_GE(view->columnWidth(col::kFirstResult), metrics.horizontalAdvance(toQString(h.cell(row, col::kFirstResult))))
            << "every row fits, the long refusal text too: row " << row;
    }

    // The end of the batch saved the results.
    ResultTable saved;
    HistoryStore store(*h.files().historyFile("9"));
    ASSERT_TRUE(store.load(saved));
    ASSERT_EQ(saved.rowCount(), 5);
    EXPECT_EQ(saved.cellText(1, col::kStatus), "完成");
    EXPECT_EQ(saved.cellText(1, col::kFirstResult), h.cell(1, col::kFirstResult));
}

TEST(BatchControls, StopUnlocksOnceTheWorkersHaveEndedAndEnablesTheButtonAfterThePause) {
    sim::SimConfig config = quickConfig();
    config.pendingPolls = 3;
    config.latencyMs = 150;
    GuiHarness h(config);
    h.startAndLogIn();
    h.window().batch().setPauseMs(kBatchPauseMs);
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("1"));
    h.edit("编辑框_线程")->setText(QStringLiteral("2"));
    h.selectService("9");
    QString many;
    for (int i = 0; i < 12; ++i) many += QStringLiteral("35679648631%1\n").arg(7000 + i);
    h.importText(many);

    h.pressStartStop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsWithStatus(h, "查询中") > 0; }, kWaitMs));
    h.pressStartStop();  // the workers end off the window thread; the window waits, locked
    EXPECT_EQ(h.window().batch().phase(), BatchController::Phase::Stopping);
    EXPECT_FALSE(h.button("超级按钮9")->isEnabled());
    EXPECT_TRUE(controlsLocked(lockedState(h)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.window().batch().threadsRunning() && noneLocked(lockedState(h)); },
                                kWaitMs));
    EXPECT_EQ(h.window().batch().phase(), BatchController::Phase::Stopping);
    EXPECT_EQ(h.button("超级按钮9")->text(), QStringLiteral("开始"));
    EXPECT_FALSE(h.button("超级按钮9")->isEnabled()) << "disabled through the pause";
    // Records the batch never reached keep their empty state.
    EXPECT_TRUE(h.cell(12, col::kStatus).empty());
    EXPECT_TRUE(h.cell(12, col::kReference).empty());
    EXPECT_LT(rowsWithStatus(h, "完成"), 12);

    QApplication::processEvents();
    EXPECT_FALSE(h.button("超级按钮9")->isEnabled());
    ASSERT_TRUE(h.waitUntilIdle(kBatchPauseMs + kWaitMs));
    EXPECT_TRUE(h.button("超级按钮9")->isEnabled());
    EXPECT_EQ(GuiHarness::shownStartingWith(QStringLiteral("查询完成\r\n")), 0) << "a stopped batch ends without a message";
    EXPECT_EQ(h.edit("编辑框_线程")->text(), QStringLiteral("2")) << "only a finished batch resets it";

    // Stop saved the table: the records that got a reference number have it in the file.
    ResultTable saved;
    HistoryStore store(*h.files().historyFile("9"));
    ASSERT_TRUE(store.load(saved));
    for (int row = 1; row < h.rowCount(); ++row) {
        EXPECT_EQ(saved.cellText(row, col::kReference), h.cell(row, col::kReference)) << row;
    }
}

TEST(BatchControls, PoolThatCannotStartItsThreadsIsReportedAndTheWindowIsFreedAgain) {
    GuiHarness h;
    h.startAndLogIn();
    h.edit("编辑框_查询间隔")->setText(QStringLiteral("0"));
    h.selectService("9");
    h.importText(kImeis);
    WorkerPool& pool = h.window().batch().runner().pool();
    pool.setThreadLauncher([](PoolThreadKind kind, std::size_t, std::function<void()> body) {
        if (kind != PoolThreadKind::Manager) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(body));
    });
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(GuiHarness::shownCount(QStringLiteral("您的线程创建失败，请重试！")), 1);
    EXPECT_EQ(h.button("超级按钮9")->text(), QStringLiteral("开始"));
    EXPECT_TRUE(noneLocked(lockedState(h))) << "the window is usable again at once";
    EXPECT_EQ(rowsWithStatus(h, ""), 3);

    pool.setThreadLauncher({});
    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
    EXPECT_EQ(rowsWithStatus(h, "完成"), 3);
}

TEST(BatchControls, CountdownLabelAndTheBackupOnThe31stTick) {
    GuiHarness h(endlessPollsConfig());
    prepareThreeImeis(h);
    QLabel* label = h.child<QLabel>("标签1");
    QTimer* timer = h.window().backup().timer();

    h.pressStartStop();
    EXPECT_EQ(timer->interval(), 1000);
    // One second after Start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() != QStringLiteral("自动备份（30s）"); }, kWaitMs));
    EXPECT_EQ(label->text(), QStringLiteral("自动备份(29s)"));
    // The remaining ticks are given by hand so that the test need not wait half a minute.
    timer->stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rowsWithStatus(h, "查询中") == 3; }, kWaitMs));
    const std::filesystem::path file = *h.files().historyFile("9");
    // Reference numbers reach the file at once through its journal; a check mark only with a save.
    const auto savedCheck = [&] {
        ResultTable saved;
        HistoryStore store(file);
        return store.load(saved) && saved.isChecked(2);
    };
    {
        std::lock_guard guard(h.window().state().results.lock());
        h.window().state().results.table().setChecked(2, false);
    }
    EXPECT_TRUE(savedCheck()) << "Start saved the table as it was";
    tickUntil30(h, timer);
    EXPECT_EQ(label->text(), QStringLiteral("自动备份(0s)"));
    EXPECT_TRUE(savedCheck()) << "no backup before the 31st tick";
    timer->start();
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);  // the 31st
    ASSERT_TRUE(QTest::qWaitFor([&] { return label->text() == QStringLiteral("备份完成"); }, kWaitMs));
    EXPECT_TRUE(timer->isActive()) << "the timer goes on after the backup";
    EXPECT_FALSE(savedCheck()) << "the backup wrote the running batch's table";

    h.pressStartStop();
    ASSERT_TRUE(h.waitUntilIdle());
}

// A backup waits for the file (another connection holds its write lock for a while) and runs to
// its end without handling any event: no timer, click or report of the batch comes between the
// save and what its caller does next.
TEST(BatchControls, ABackupWaitsForTheFileAndHandlesNoEventMeanwhile) {
    GuiHarness h;
    prepareThreeImeis(h);
    BackupClock& backup = h.window().backup();
    ASSERT_TRUE(backup.save());
    const std::filesystem::path file = *h.files().historyFile("9");
    {
        std::lock_guard guard(h.window().state().results.lock());
        h.window().state().results.table().setChecked(2, false);
    }
    std::promise<void> holding;
    std::thread worker([&] {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        holding.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    });
    holding.get_future().wait();
    int ticks = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
    probe.start();
    backup.start();  // as during a batch
    EXPECT_TRUE(backup.backupNow());
    EXPECT_EQ(ticks, 0) << "no event was handled inside the backup";
    worker.join();
    EXPECT_TRUE(backup.timer()->isActive()) << "the clock goes on after the backup";
    backup.stop();
    ResultTable saved;
    ASSERT_TRUE(HistoryStore(file).load(saved));
    EXPECT_FALSE(saved.isChecked(2)) << "the backup waited for the file and wrote the change";
}

}  // namespace
}  // namespace tarvo::test
