/*
 * Runs the model that puts a ResultTable before Qt views, comparing what it shows and signals with
 * what the table holds. Tests write to the table first; refreshNow(), or the model's timer, then
 * turns the collected changes into resets, insertions, repaints, width or cursor signals, which
 * signal spies count. Table row 0 is the header, so table row n is view row n - 1, while column
 * numbers are the same on both sides. Where threads are involved, table and model share one lock,
 * and writers hold it for each group of writes.
 */
#include "platform/result_table_model.h"
#include "platform/result_table_view.h"

#include "qt_test_main.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTableView>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>

namespace tarvo {
namespace {

// The layout service selection builds: check column 0 (25 px) and the fixed columns, then the
// result fields, and `rows` records.
void buildServiceTable(ResultTable& table, const std::vector<std::string>& fields, int rows) {
    // Strips the table to one row and one column before rebuilding, so it can be called again on a
    // table in use. Deleting from the end leaves the indexes of the remaining rows and columns
    // unchanged.
    table.reset();
    while (table.rowCount() > 1) table.deleteRow(table.rowCount() - 1);
    while (table.columnCount() > 1) table.deleteColumn(table.columnCount() - 1);
    // Column 0 outlives the loops above, so its title is blanked here instead of being appended.
    table.setCellText(0, 0, "");
    // These titles land in columns 1 to 4, so result fields start at column 5. Tests use that
    // number directly.
    for (const char* header : {"ID", "-IMEI/SN-", "单号", "状态"}) table.appendColumn(header);
    table.setCheckColumn(0);
    table.setColumnWidth(0, 25);
    for (const std::string& field : fields) table.appendColumn(field);
    for (int i = 0; i < rows; ++i) {
        // appendRow() returns the index of the new row. The header is row 0, so the first record
        // gets row 1, ID "1" and identifier "35100001".
        const int row = table.appendRow();
        table.setChecked(row, true);
        table.setCellText(row, col::kId, std::to_string(row));
        table.setCellText(row, col::kIdentifier, "35" + std::to_string(100000 + row));
    }
}

// Takes a view row, which is one less than the table row: table row 2 is cell(model, 1, ...).
QModelIndex cell(const ResultTableModel& model, int viewRow, int column) { return model.index(viewRow, column); }

// The table and its lock are fixture members, so they outlive the models that the test bodies
// create as locals on top of them.
class ResultTableModelTest : public testing::Test {
protected:
    ResultTable table;
    TableLock lock;
};

// A new table has only its header row and one column. The header is not counted as a record, so
// the model has no rows but still one titled column.
TEST_F(ResultTableModelTest, BeforeAServiceIsChosenShowsThePromptAsTheOnlyColumn) {
    ResultTableModel model(table, lock);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.rowCount(), 0);
    ASSERT_EQ(model.columnCount(), 1);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("请选择服务"));
    EXPECT_EQ(model.columnWidths(), std::vector<int>{100});
}

TEST_F(ResultTableModelTest, ShowsRecordsUnderTheHeaderRowWithChecksAndColours) {
    buildServiceTable(table, {"型号", "颜色"}, 3);
    // Table row 2 is read back below as view row 1. Column 5 is the first result field.
    table.setCellText(2, 5, "iPhone 15");
    table.setTextColour(2, 5, kGreen);
    table.setTextColour(2, 6, kRed);
    // Red is the low byte: 0x563412 gives red 0x12, green 0x34 and blue 0x56, so swapped channels
    // would show up in the QColor comparison below.
    table.setTextColour(3, 5, 0x563412);  // 0x00BBGGRR
    table.setChecked(3, false);

    ResultTableModel model(table, lock);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(model.rowCount(), 3);
    // One check column, four fixed columns and two result fields make 7.
    ASSERT_EQ(model.columnCount(), 7);

    const QStringList headers = {"", "ID", "-IMEI/SN-", "单号", "状态", "型号", "颜色"};
    for (int column = 0; column < headers.size(); ++column) {
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(), headers[column]) << column;
    }
    EXPECT_EQ(model.data(cell(model, 1, 5)).toString(), QStringLiteral("iPhone 15"));
    EXPECT_EQ(model.data(cell(model, 0, col::kIdentifier)).toString(), QStringLiteral("35100001"));

    // The named green is the half-bright one, with a green channel of 0x80 and not 0xFF.
    EXPECT_EQ(model.data(cell(model, 1, 5), Qt::ForegroundRole).value<QColor>(), QColor(0, 0x80, 0));
    EXPECT_EQ(model.data(cell(model, 1, 6), Qt::ForegroundRole).value<QColor>(), QColor(0xFF, 0, 0));
    EXPECT_EQ(model.data(cell(model, 2, 5), Qt::ForegroundRole).value<QColor>(), QColor(0x12, 0x34, 0x56));
    EXPECT_FALSE(model.data(cell(model, 0, 5), Qt::ForegroundRole).isValid()) << "no colour: the view's default";

    EXPECT_EQ(model.data(cell(model, 0, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model.data(cell(model, 2, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(model.data(cell(model, 0, 0)).isValid()) << "the check column shows no text";
    // Qt's item delegate draws a check box wherever this role returns a valid value, so text
    // columns must return an invalid one and not Unchecked.
    EXPECT_FALSE(model.data(cell(model, 0, 1), Qt::CheckStateRole).isValid());

    EXPECT_TRUE(model.flags(cell(model, 0, 0)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(cell(model, 0, 1)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(model.flags(cell(model, 0, 1)) & Qt::ItemIsEditable);
    EXPECT_EQ(model.columnWidths()[0], 25);
}

// Edits go straight through setData() to the table, without a refresh in between. View row 1 is
// table row 2, and the check on row 1 guards against writing to the neighbouring record.
TEST_F(ResultTableModelTest, CheckingInTheViewWritesTheTable) {
    buildServiceTable(table, {}, 2);
    ResultTableModel model(table, lock);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Reading the state before changing it makes sure that a value already served to the view does
    // not survive the edit: the same read after setData() must return Unchecked.
    EXPECT_EQ(model.data(cell(model, 1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_TRUE(model.setData(cell(model, 1, 0), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(table.isChecked(2));
    EXPECT_TRUE(table.isChecked(1));
    EXPECT_EQ(model.data(cell(model, 1, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(model.setData(cell(model, 1, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(table.isChecked(2));

    // Both refusals must leave the table as it was: the wrong role for a text cell, and a check
    // state for a column without check boxes. The identifier is compared afterwards.
    EXPECT_FALSE(model.setData(cell(model, 1, 2), "X", Qt::EditRole)) << "text cells are not edited in the grid";
    EXPECT_FALSE(model.setData(cell(model, 1, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(table.cellText(2, 2), "35100002");
}

TEST_F(ResultTableModelTest, ChangedRowsArriveAsFewRanges) {
    buildServiceTable(table, {"结果"}, 100);
    ResultTableModel model(table, lock);
    // An interval far longer than the test keeps the timer out, so the signals counted come from
    // refreshNow() alone.
    model.setRefreshInterval(1000000);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    // Table rows 3, 4, 5 and 11 are view rows 2, 3, 4 and 10. The first three touch and become one
    // range, the last stands alone.
    for (int row : {3, 4, 5, 11}) table.setCellText(row, col::kStatus, "完成");
    // Row 5 is changed a second time, in another column. Changes are gathered by row, so this adds
    // no range.
    table.setTextColour(5, 5, kRed);
    model.refreshNow();

    ASSERT_EQ(changed.size(), 2);
    struct Range {
        int first, last;
    };
    const Range expected[] = {{2, 4}, {10, 10}};
    for (int i = 0; i < 2; ++i) {
        const auto topLeft = changed[i][0].value<QModelIndex>();
        const auto bottomRight = changed[i][1].value<QModelIndex>();
        EXPECT_EQ(topLeft.row(), expected[i].first);
        EXPECT_EQ(bottomRight.row(), expected[i].last);
        // Each range covers the full width of the table, although only the status and one result
        // column were written.
        EXPECT_EQ(topLeft.column(), 0);
        EXPECT_EQ(bottomRight.column(), model.columnCount() - 1);
    }
    EXPECT_EQ(model.data(cell(model, 3, col::kStatus)).toString(), QStringLiteral("完成"));

    // More than half of the rows: one notification for the whole table.
    changed.clear();
    // The odd rows are 50 of 100, which is exactly half and would still be sent as separate
    // ranges. Row 100 makes it 51 and tips the refresh into a single range over view rows 0 to 99.
    for (int row = 1; row <= 100; row += 2) table.setCellText(row, col::kStatus, "查询中");
    table.setCellText(100, col::kStatus, "查询中");
    model.refreshNow();
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 99);

    // Nothing changed: nothing emitted.
    changed.clear();
    // The previous refresh used up the recorded changes, so a second one has nothing to report.
    model.refreshNow();
    EXPECT_EQ(changed.size(), 0);
}

// The model is built while the table has 5 records, so the three appended later are new to it.
// They must arrive as one insertion, which lets a view keep its selection and scroll position,
// where a reset would not.
TEST_F(ResultTableModelTest, AppendedRowsAreInsertedWithoutAReset) {
    buildServiceTable(table, {"结果"}, 5);
    ResultTableModel model(table, lock);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

    // appendRow() supplies the row for setCellText(), so each new record is filled before the
    // model hears of it.
    for (int i = 0; i < 3; ++i) table.setCellText(table.appendRow(), col::kIdentifier, "NEW" + std::to_string(i));
    model.refreshNow();

    EXPECT_EQ(reset.size(), 0);
    ASSERT_EQ(inserted.size(), 1);
    // Arguments 1 and 2 of rowsInserted are the first and last new row; argument 0 is the parent.
    // Table rows 6 to 8 are view rows 5 to 7.
    EXPECT_EQ(inserted[0][1].toInt(), 5);
    EXPECT_EQ(inserted[0][2].toInt(), 7);
    EXPECT_EQ(model.rowCount(), 8);
    EXPECT_EQ(model.data(cell(model, 7, col::kIdentifier)).toString(), QStringLiteral("NEW2"));
}

// The model starts on the one-column table, so building the service table changes its columns
// under a live model. The reset counts run on through the test: 1 after the build, 2 after the
// deletion, 3 after the table's own reset.
TEST_F(ResultTableModelTest, NewColumnsOrRemovedRowsResetTheModel) {
    ResultTableModel model(table, lock);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy widths(&model, &ResultTableModel::columnWidthsChanged);

    // This makes many separate changes to columns, rows and cells, yet the one refresh after it
    // answers them with one reset.
    buildServiceTable(table, {"A", "B"}, 4);
    model.refreshNow();
    EXPECT_EQ(reset.size(), 1);
    EXPECT_GE(widths.size(), 1);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(model.headerData(6, Qt::Horizontal).toString(), QStringLiteral("B"));

    // Row 4 is the last record. A shrinking table is announced by a reset, not by a row removal.
    table.deleteRow(4);
    model.refreshNow();
    EXPECT_EQ(reset.size(), 2);
    EXPECT_EQ(model.rowCount(), 3);

    // Same shape but rebuilt in place (a reload): the rows are repainted, nothing is reset.
    const ResultTable::Snapshot saved = table.snapshot();
    table.setCellText(1, col::kIdentifier, "changed");
    // The contents end up equal to what the model last showed, but restoring still counts as a
    // change. All three rows, view rows 0 to 2, are repainted as one range.
    table.restore(saved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refreshNow();
    EXPECT_EQ(reset.size(), 2);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 2);
    EXPECT_EQ(model.data(cell(model, 0, col::kIdentifier)).toString(), QStringLiteral("35100001"));

    // Reset clears the header row too: new titles mean a new model.
    table.reset();
    model.refreshNow();
    EXPECT_EQ(reset.size(), 3);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QString());
}

TEST_F(ResultTableModelTest, ViewFollowsWidthsAndCursorBothWays) {
    buildServiceTable(table, {"A", "B"}, 20);
    // Width 0 stands for a hidden column; the view hides the section for it.
    table.setColumnWidth(1, 0);
    table.setColumnWidth(5, 140);
    ResultTableModel model(table, lock);
    QTableView view;
    view.resize(600, 300);
    // Attaching applies the current widths at once: the checks that follow run before any refresh.
    attachResultTableView(view, model);

    EXPECT_TRUE(view.isColumnHidden(1));
    EXPECT_FALSE(view.isColumnHidden(0));
    EXPECT_EQ(view.columnWidth(0), 25);
    EXPECT_EQ(view.columnWidth(5), 140);

    {
        // The guard has its own block so that the lock is free again before refreshNow() is called
        // on this thread.
        std::lock_guard guard(lock);
        table.setColumnWidth(1, 60);
        table.setColumnWidth(6, 0);
        table.setCursor(15, 2);  // a job following its record
    }
    model.refreshNow();
    EXPECT_FALSE(view.isColumnHidden(1));
    EXPECT_EQ(view.columnWidth(1), 60);
    EXPECT_TRUE(view.isColumnHidden(6));
    // The table's cursor at row 15 becomes view row 14; the column stays 2.
    EXPECT_EQ(view.currentIndex(), model.index(14, 2));

    // The user clicks a cell: the table's cursor moves with it.
    view.setCurrentIndex(model.index(3, 4));
    EXPECT_EQ(table.cursorRow(), 4);
    EXPECT_EQ(table.cursorColumn(), 4);

    // A rebuilt table keeps its widths in the view after the reset.
    buildServiceTable(table, {"C"}, 2);
    table.setColumnWidth(2, 0);
    model.refreshNow();
    EXPECT_TRUE(view.isColumnHidden(2));
    EXPECT_FALSE(view.isColumnHidden(1));
    EXPECT_EQ(view.columnWidth(0), 25);
}

TEST_F(ResultTableModelTest, TimerDeliversChangesWithoutBeingAsked) {
    buildServiceTable(table, {"结果"}, 3);
    ResultTableModel model(table, lock);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    {
        std::lock_guard guard(lock);
        table.setCellText(2, col::kStatus, "完成");
    }
    // wait() runs the event loop, which lets the model's timer fire, and returns at the first
    // signal. The 5000 ms are only the upper limit for a slow machine.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 1);
}

// 64 threads write results into a 100,000-row table under the lock while the GUI thread keeps
// refreshing and reading the visible cells through the model. Afterwards the model shows exactly
// what the table holds, and no refresh ever emitted more than a few change notifications.
TEST_F(ResultTableModelTest, StaysConsistentWhileManyWorkersWrite) {
    constexpr int kRows = 100000;
    constexpr int kWorkers = 64;
    // 64 workers with 400 writes each touch at most 25,600 of the 100,000 rows. That stays below
    // half, so the rule for repainting the whole table cannot be what keeps the number of
    // notifications low.
    constexpr int kWritesPerWorker = 400;
    buildServiceTable(table, {"型号", "保修"}, kRows);
    ResultTableModel model(table, lock);
    model.setRefreshInterval(1000000);
    QTableView view;
    view.resize(800, 600);
    attachResultTableView(view, model);
    view.show();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // The worker number is captured by value because the loop variable moves on. The
        // references to locals hold because all threads are joined before the test ends.
        workers.emplace_back([&, w] {
            // Seeding with the worker number gives each thread the same rows on every run; only
            // the interleaving differs.
            std::mt19937 random(static_cast<unsigned>(w));
            std::uniform_int_distribution<int> rowOf(1, kRows);
            for (int i = 0; i < kWritesPerWorker; ++i) {
                // Every tenth write goes to table rows 1 to 30, the ones the loop below reads as
                // view rows 0 to 29. For worker 1 and i = 0, 400 % 30 is 10, which gives row 11.
                const int row = i % 10 == 0 ? 1 + (w * kWritesPerWorker + i) % 30 : rowOf(random);
                // One guard covers text, colour and cursor, so whoever takes the lock next finds
                // the text and colour of the same write together.
                std::lock_guard guard(lock);
                table.setCellText(row, col::kStatus, "完成");
                table.setCellText(row, 5, "W" + std::to_string(w) + "-" + std::to_string(i));
                // Multiplying by 0x10101 puts the worker number into all three channels: worker 63
                // writes 0x3F3F3F. A colour from another worker's write would therefore be
                // noticed.
                table.setTextColour(row, 5, static_cast<Colour>(w * 0x10101));
                if (i % 50 == 0) table.setCursor(row, 5);
            }
            // Counted after the last write, so the loop on the GUI thread keeps refreshing for as
            // long as a worker is still writing.
            ++finished;
        });
    }

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    qsizetype mostPerRefresh = 0;
    while (finished.load() < kWorkers) {
        changed.clear();
        model.refreshNow();
        // Taken right after the refresh, with the spy cleared just before it, so the figure
        // belongs to one refresh.
        mostPerRefresh = std::max(mostPerRefresh, changed.size());
        for (int row = 0; row < 30; ++row) {
            for (int column = 0; column < model.columnCount(); ++column) {
                model.data(cell(model, row, column));
                model.data(cell(model, row, column), Qt::ForegroundRole);
            }
        }
        QCoreApplication::processEvents();
    }
    for (std::thread& worker : workers) worker.join();
    changed.clear();
    // Picks up writes made after the last refresh in the loop. With all workers joined, nothing
    // changes the table any more, and the comparison below can read it without the lock.
    model.refreshNow();
    mostPerRefresh = std::max(mostPerRefresh, changed.size());
    EXPECT_LE(mostPerRefresh, 32);

    ASSERT_EQ(model.rowCount(), kRows);
    for (int row = 1; row <= kRows; ++row) {
        const QString expected = QString::fromStdString(table.cellText(row, 5));
        // Rows that no worker happened to hit have no text and are passed over.
        if (expected.isEmpty()) continue;
        ASSERT_EQ(model.data(cell(model, row - 1, 5)).toString(), expected) << row;
        ASSERT_EQ(model.data(cell(model, row - 1, 5), Qt::ForegroundRole).value<QColor>(),
                  ResultTableModel::toQColor(table.textColour(row, 5)));
    }
    // Which worker moved the cursor last differs from run to run, so the model is compared with
    // the table and not with a fixed row.
    EXPECT_EQ(model.cursorViewRow(), table.cursorRow() - 1);
}

// The refresh in its steps, each under the model tester: what one step changes, the other steps
// leave alone. Every signal the model may send is counted.
class RefreshSteps : public ResultTableModelTest {
protected:
    // One spy for each kind of signal, counting from construction. Tests create a new set just
    // before the refresh they examine, so every count starts at zero and concerns that step alone.
    struct Signals {
        explicit Signals(ResultTableModel& model)
            : reset(&model, &QAbstractItemModel::modelReset),
              inserted(&model, &QAbstractItemModel::rowsInserted),
              changed(&model, &QAbstractItemModel::dataChanged),
              widths(&model, &ResultTableModel::columnWidthsChanged),
              cursor(&model, &ResultTableModel::cursorMoved) {}
        QSignalSpy reset, inserted, changed, widths, cursor;
    };
};

TEST_F(RefreshSteps, ShapeResetsForOtherColumnKindsOrFewerRowsAndTellsTheWidthsAgain) {
    buildServiceTable(table, {"A"}, 6);
    ResultTableModel model(table, lock);
    model.setRefreshInterval(1000000);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // View row 2 is table row 3, whose identifier is changed further down. Reading it here means
    // that a cached row is there to be dropped by the resets.
    model.data(cell(model, 2, 5));  // a cached row

    // Same titles, but column 5 becomes a check-box column: a new shape.
    table.setCheckColumn(5);
    Signals fewer(model);
    model.refreshNow();
    EXPECT_EQ(fewer.reset.size(), 1);
    EXPECT_EQ(fewer.widths.size(), 1) << "told again although no width changed";
    EXPECT_EQ(fewer.inserted.size() + fewer.changed.size(), 0) << "the reset carries everything";
    EXPECT_TRUE(model.flags(cell(model, 2, 5)) & Qt::ItemIsUserCheckable);

    // Rows gone (with a text changed in a row that stays): one reset, the new text shows.
    table.deleteRow(6);
    table.deleteRow(5);
    // The reset for the missing rows must carry this change as well; no separate repaint follows.
    table.setCellText(3, col::kIdentifier, "after");
    Signals removed(model);
    model.refreshNow();
    EXPECT_EQ(removed.reset.size(), 1);
    EXPECT_EQ(removed.inserted.size() + removed.changed.size(), 0);
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.data(cell(model, 2, col::kIdentifier)).toString(), QStringLiteral("after"));
}

TEST_F(RefreshSteps, RowsRepaintChangedOnesInsertAppendedOnesAndDropTheirCache) {
    buildServiceTable(table, {"A"}, 10);
    ResultTableModel model(table, lock);
    model.setRefreshInterval(1000000);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.data(cell(model, 3, 5)).toString(), QString());  // cached before the change

    table.setCellText(4, 5, "new text");
    Signals s(model);
    model.refreshNow();
    ASSERT_EQ(s.changed.size(), 1);
    EXPECT_EQ(s.changed[0][0].value<QModelIndex>().row(), 3);
    EXPECT_EQ(s.changed[0][1].value<QModelIndex>().row(), 3);
    EXPECT_EQ(s.reset.size() + s.inserted.size() + s.widths.size() + s.cursor.size(), 0);
    EXPECT_EQ(model.data(cell(model, 3, 5)).toString(), QStringLiteral("new text")) << "the cached row was dropped";

    // An appended row is inserted; appending counts as a change of the table's shape, so the
    // rows that were there are repainted in one go.
    const int appended = table.appendRow();
    table.setCellText(appended, 5, "appended");
    Signals append(model);
    model.refreshNow();
    EXPECT_EQ(append.reset.size(), 0);
    ASSERT_EQ(append.inserted.size(), 1);
    EXPECT_EQ(append.inserted[0][1].toInt(), 10);
    EXPECT_EQ(append.inserted[0][2].toInt(), 10);
    ASSERT_EQ(append.changed.size(), 1);
    // The repaint stops at view row 9, the last old row. The new row 10 is covered by the
    // insertion.
    EXPECT_EQ(append.changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(append.changed[0][1].value<QModelIndex>().row(), 9);
    EXPECT_EQ(model.data(cell(model, 10, 5)).toString(), QStringLiteral("appended"));

    // Rebuilt in place with the same shape: every row that was there is repainted at once.
    const ResultTable::Snapshot saved = table.snapshot();
    // Restoring undoes this write, and view row 1 must read as empty again. All 11 rows, view rows
    // 0 to 10, are repainted.
    table.setCellText(2, 5, "lost");
    table.restore(saved);
    Signals again(model);
    model.refreshNow();
    EXPECT_EQ(again.reset.size() + again.inserted.size(), 0);
    ASSERT_EQ(again.changed.size(), 1);
    EXPECT_EQ(again.changed[0][0].value<QModelIndex>().row(), 0);
    EXPECT_EQ(again.changed[0][1].value<QModelIndex>().row(), 10);
    EXPECT_EQ(model.data(cell(model, 1, 5)).toString(), QString());
}

TEST_F(RefreshSteps, ViewStateTellsWidthsAndCursorWithoutTouchingRows) {
    buildServiceTable(table, {"A"}, 5);
    ResultTableModel model(table, lock);
    model.setRefreshInterval(1000000);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    table.setColumnWidth(5, 300);
    Signals width(model);
    model.refreshNow();
    EXPECT_EQ(width.widths.size(), 1);
    EXPECT_EQ(model.columnWidths()[5], 300);
    EXPECT_EQ(width.reset.size() + width.inserted.size() + width.changed.size() + width.cursor.size(), 0);

    // The signal carries view coordinates: table row 3 becomes 2, and column 2 is passed on
    // unchanged.
    table.setCursor(3, 2);
    Signals cursor(model);
    model.refreshNow();
    ASSERT_EQ(cursor.cursor.size(), 1);
    EXPECT_EQ(cursor.cursor[0][0].toInt(), 2);
    EXPECT_EQ(cursor.cursor[0][1].toInt(), 2);
    EXPECT_EQ(cursor.reset.size() + cursor.inserted.size() + cursor.changed.size() + cursor.widths.size(), 0);

    // Nothing new: nothing told.
    Signals none(model);
    model.refreshNow();
    EXPECT_EQ(none.reset.size() + none.inserted.size() + none.changed.size() + none.widths.size() + none.cursor.size(), 0);
}

}  // namespace
}  // namespace tarvo
