/*
 * Checks that pumpingSleep on the GUI thread keeps Qt events running while the message pump is
 * installed, and is a plain sleep without it. The pump is process-wide, so the fixture removes it
 * after each test.
 */
#include "platform/qt_message_pump.h"

#include "engine/pumping_sleep.h"
#include "platform/result_table_model.h"

#include "qt_test_main.h"

#include <QSignalSpy>
#include <QTimer>

#include <mutex>
#include <thread>

namespace tarvo {
namespace {

class QtMessagePumpTest : public testing::Test {
protected:
    void TearDown() override { removeQtMessagePump(); }
};

TEST_F(QtMessagePumpTest, GuiThreadWaitsRunTimers) {
    ASSERT_TRUE(installQtMessagePump());
    EXPECT_TRUE(isPumpThread());
    bool fired = false;
    QTimer::singleShot(5, [&fired] { fired = true; });
    pumpingSleep(300);
    EXPECT_TRUE(fired);

    removeQtMessagePump();
    fired = false;
    QTimer::singleShot(5, [&fired] { fired = true; });
    pumpingSleep(100);
    EXPECT_FALSE(fired) << "without the pump the wait is a plain sleep";
    // The second timer is overdue but still pending, and its lambda refers to the local variable
    // fired, so it has to run before the test returns.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

TEST_F(QtMessagePumpTest, OnlyTheGuiThreadCanInstallIt) {
    // Starts as true, so false can only come from the call on the other thread.
    bool installed = true;
    std::thread other([&installed] { installed = installQtMessagePump(); });
    other.join();
    EXPECT_FALSE(installed);
    EXPECT_FALSE(isPumpThread());
}

// While the GUI thread waits for a worker, the grid keeps taking the worker's results.
TEST_F(QtMessagePumpTest, GridRefreshesDuringAWaitOnTheGuiThread) {
    ASSERT_TRUE(installQtMessagePump());
    ResultTable table;
    TableLock lock;
    table.appendColumn("ID");
    table.appendRow();
    ResultTableModel model(table, lock);
    model.refreshNow();
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    StopSignal workerDone;
    std::thread worker([&] {
        {
            std::lock_guard guard(lock);
            table.setCellText(1, 1, "完成");
        }
        // Raised after the lock is released, so the text is already in the table when the waiting
        // loop ends.
        workerDone.raise();
    });
    while (!workerDone.isRaised()) pumpingSleep(10);
    pumpingSleep(200);  // a few refresh periods, spent inside the engine's wait
    worker.join();
    ASSERT_GE(changed.size(), 1);
    // Row 1 of the table is row 0 of the model, while column 1 is the same in both.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), QStringLiteral("完成"));
}

}  // namespace
}  // namespace tarvo
