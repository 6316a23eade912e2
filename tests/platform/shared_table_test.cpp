/*
 * Tests the object that keeps a table, its lock and its model together. edit() runs a function on
 * the table under the lock and schedules a refresh, read() does the same without a refresh, and
 * refreshSoon() lets other threads ask for one. Scheduled refreshes wait for the event loop of the
 * window thread, so the tests run processEvents() and count the signals that come out.
 */
#include "platform/shared_table.h"

#include "platform/result_table_model.h"

#include "qt_test_main.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <thread>

namespace tarvo {
namespace {

// Check column 0, the fixed columns, one result field and `rows` records.
void buildTable(ResultTable& table, int rows) {
    // Cuts the table back to its header row and column 0, then appends from there. The result is 6
    // columns, with the header and `rows` empty records.
    table.reset();
    while (table.rowCount() > 1) table.deleteRow(table.rowCount() - 1);
    while (table.columnCount() > 1) table.deleteColumn(table.columnCount() - 1);
    table.setCellText(0, 0, "");
    for (const char* header : {"ID", "-IMEI/SN-", "单号", "状态", "结果"}) table.appendColumn(header);
    table.setCheckColumn(0);
    for (int i = 0; i < rows; ++i) table.appendRow();
}

class SharedTableTest : public testing::Test {
protected:
    SharedTableTest() {
        shared.edit([](ResultTable& table) { buildTable(table, 10); });
        shared.model().setRefreshInterval(1000000);  // only the scheduled refreshes run
        // Takes in the set-up changes now, before a test attaches its spies, so they are not
        // counted as part of the test.
        shared.refreshNow();
    }
    SharedTable shared;
};

// Every refresh that finds the cursor moved tells it once: the moves counted are the refreshes.
TEST_F(SharedTableTest, EditsOfOneTurnEndInOneRefreshAfterTheLockIsFree) {
    QAbstractItemModelTester tester(&shared.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy cursor(&shared.model(), &ResultTableModel::cursorMoved);
    QSignalSpy changed(&shared.model(), &QAbstractItemModel::dataChanged);
    for (int row : {2, 5, 9}) {
        shared.edit([row](ResultTable& table) {
            table.setCellText(row, col::kStatus, "完成");
            table.setCursor(row, col::kStatus);
        });
    }
    EXPECT_EQ(cursor.size(), 0) << "the refresh waits for the event loop";
    EXPECT_EQ(changed.size(), 0);

    QCoreApplication::processEvents();
    ASSERT_EQ(cursor.size(), 1);
    EXPECT_EQ(cursor[0][0].toInt(), ResultTableModel::viewRow(9));
    // Rows 2, 5 and 9 do not touch, so one refresh sends three ranges. The cursor is told once, at
    // its last position.
    EXPECT_EQ(changed.size(), 3);
    EXPECT_EQ(shared.model().data(shared.model().index(ResultTableModel::viewRow(5), col::kStatus)).toString(),
              QStringLiteral("完成"));

    // The next turn's edit gets its own refresh; a turn without edits none.
    shared.edit([](ResultTable& table) { table.setCursor(3, 1); });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(cursor.size(), 2);
}

TEST_F(SharedTableTest, ReadsUnderTheLockWithoutARefreshAndReturnsTheAnswer) {
    QSignalSpy cursor(&shared.model(), &ResultTableModel::cursorMoved);
    const int rows = shared.read([](const ResultTable& table) { return table.rowCount(); });
    EXPECT_EQ(rows, 11);
    // Trying the lock from inside the callback fails even on the same thread, so a function passed
    // to read() must not take it again.
    const bool locked = shared.read([this](const ResultTable&) { return !shared.lock().try_lock(); });
    EXPECT_TRUE(locked);
    EXPECT_TRUE(shared.lock().try_lock()) << "released after the call";
    // The successful try_lock() above took the lock; without this the next edit() would wait for
    // it.
    shared.lock().unlock();
    // The header and 10 records fill rows 0 to 10, so the new row is 11, and edit() passes that
    // answer on.
    EXPECT_EQ(shared.edit([](ResultTable& table) { return table.appendRow(); }), 11);

    {
        std::lock_guard guard(shared.lock());
        shared.table().setCursor(4, 1);  // a change nobody reported: only the model's timer sees it
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(shared.model().rowCount(), 11) << "the edit's refresh inserted the new row";
    EXPECT_EQ(cursor.size(), 1) << "the edit's refresh saw the cursor too";
}

// A worker reports what it wrote: its refresh runs on the window thread, once for the burst.
TEST_F(SharedTableTest, RefreshSoonFromWorkerThreadsRunsOnceOnTheWindowThread) {
    QSignalSpy cursor(&shared.model(), &ResultTableModel::cursorMoved);
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([this, w] {
            {
                std::lock_guard guard(shared.lock());
                shared.table().setCellText(1 + w, col::kStatus, "完成");
                shared.table().setCursor(1 + w, col::kStatus);
            }
            // Called after the guard's block has ended, so the request is made with the lock free.
            shared.refreshSoon();
        });
    }
    for (std::thread& worker : workers) worker.join();
    // All eight workers have asked by now, but nothing has run: this thread has not returned to
    // its event loop.
    EXPECT_EQ(cursor.size(), 0);
    QCoreApplication::processEvents();
    // Which worker set the cursor last is open, so only the number of signals is checked.
    EXPECT_EQ(cursor.size(), 1);
    // View row 7 is table row 8, written by worker 7.
    EXPECT_EQ(shared.model().data(shared.model().index(7, col::kStatus)).toString(), QStringLiteral("完成"));
}

}  // namespace
}  // namespace tarvo
