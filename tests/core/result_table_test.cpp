/*
 * Exercises a table whose row 0 holds the titles and whose records start at row 1. A helper lays
 * out the columns and fills in records; the tests then edit, delete or restore and compare.
 * Changes can be followed in two ways: the take calls hand over what changed and clear it, so
 * tests call them early to drop the traces of the setup, while version stamps only grow and can be
 * compared later. Texts, colours, checks, widths and the cursor must stay aligned when rows or
 * columns go. Threads share the table under a separate TableLock.
 */
#include "core/result_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tarvo {
namespace {

// The layout service selection builds: check column, four fixed columns, result columns.
ResultTable makeServiceTable(const std::vector<std::string>& results, int records) {
    ResultTable t;
    t.reset();
    // reset empties the placeholder column but keeps it. It has to go before the real columns are
    // appended, or they would all sit one place to the right of the col constants.
    t.deleteColumn(0);
    t.appendColumn("");
    for (const char* title : {"ID", "-IMEI/SN-", "单号", "状态"}) t.appendColumn(title);
    for (const std::string& r : results) t.appendColumn(r);
    t.setCheckColumn(0);
    t.setColumnWidth(0, 25);
    for (int i = 0; i < records; ++i) {
        const int row = t.appendRow();
        // Records start out checked, so checking one again later counts as no change.
        t.setChecked(row, true);
        // The ID is the row number at creation. Later tests use it to recognise a record after
        // deletions have moved it.
        t.setCellText(row, col::kId, std::to_string(row));
        t.setCellText(row, col::kIdentifier, "IMEI" + std::to_string(row));
    }
    return t;
}

TEST(ResultTable, InitialStateIsThePlaceholder) {
    ResultTable t;
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.columnCount(), 1);
    EXPECT_EQ(t.cellText(0, 0), "请选择服务");
    EXPECT_EQ(t.columnWidth(0), 100);
    EXPECT_FALSE(t.isCheckColumn(0));
    // -1 stands for no cursor.
    EXPECT_EQ(t.cursorRow(), -1);
    EXPECT_EQ(t.headerLine(), "");
    // A new table reports its structure as changed, once: taking the flag also clears it.
    EXPECT_TRUE(t.takeStructureChanged());
    EXPECT_FALSE(t.takeStructureChanged());
}

TEST(ResultTable, SixColumnsWithoutFieldNames) {
    ResultTable t = makeServiceTable({"结果"}, 0);
    ASSERT_EQ(t.columnCount(), 6);
    const char* titles[] = {"", "ID", "-IMEI/SN-", "单号", "状态", "结果"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(t.cellText(0, c), titles[c]);
    // The titles are joined without a separator, and the check column adds nothing because its
    // title is empty.
    EXPECT_EQ(t.headerLine(), "ID-IMEI/SN-单号状态结果");
    EXPECT_TRUE(t.isCheckColumn(0));
    for (int c = 1; c < 6; ++c) EXPECT_FALSE(t.isCheckColumn(c));
    EXPECT_EQ(t.columnWidth(0), 25);
}

TEST(ResultTable, ReadsAndWritesOutsideTheTable) {
    ResultTable t = makeServiceTable({"A"}, 2);  // 3 rows, 6 columns
    t.setCellText(1, 5, "x");
    t.setTextColour(1, 5, kRed);
    t.setCursor(1, 1);
    // Both change reports are emptied here, so that finding them empty at the end shows that no
    // refused write left a trace.
    t.takeChangedRows();
    t.takeStructureChanged();
    const auto before = t.snapshot();
    const std::uint64_t structure = t.structureVersion();

    struct Cell {
        int row;
        int column;
    };
    // Valid rows are 0 to 2 and valid columns 0 to 5, so this tries one step past each edge. The
    // int limits would expose index arithmetic that overflows before the range check.
    for (const Cell c : {Cell{-1, 0}, Cell{0, -1}, Cell{3, 0}, Cell{0, 6}, Cell{3, 6}, Cell{INT_MAX, 1},
                         Cell{1, INT_MAX}, Cell{INT_MIN, INT_MIN}}) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.column));
        EXPECT_EQ(t.cellText(c.row, c.column), "");
        EXPECT_FALSE(t.setCellText(c.row, c.column, "y"));
        EXPECT_FALSE(t.setTextColour(c.row, c.column, kGreen));
        EXPECT_EQ(t.textColour(c.row, c.column), kDefaultTextColour);
        EXPECT_FALSE(t.explicitTextColour(c.row, c.column).has_value());
        EXPECT_FALSE(t.clearCell(c.row, c.column));
        EXPECT_FALSE(t.setCursor(c.row, c.column));
    }
    for (const int row : {-1, 3, INT_MAX, INT_MIN}) {
        EXPECT_FALSE(t.isChecked(row));
        EXPECT_FALSE(t.setChecked(row, true));
        EXPECT_FALSE(t.deleteRow(row));
        // Version 0 is kept for rows that do not exist.
        EXPECT_EQ(t.rowVersion(row), 0u);
    }
    for (const int column : {-1, 6, INT_MAX, INT_MIN}) {
        EXPECT_FALSE(t.isCheckColumn(column));
        EXPECT_FALSE(t.setCheckColumn(column));
        EXPECT_FALSE(t.setColumnWidth(column, 10));
        // -1 and not 0, because 0 is a width a column can have.
        EXPECT_EQ(t.columnWidth(column), -1);
        EXPECT_FALSE(t.deleteColumn(column));
    }
    EXPECT_FALSE(t.deleteRow(0));  // the header row stays
    // The column exists, but a negative width is refused and the old one stays. restore treats
    // such a width differently and turns it into 0.
    EXPECT_FALSE(t.setColumnWidth(1, -5));

    const auto after = t.snapshot();
    EXPECT_EQ(after.texts, before.texts);
    EXPECT_EQ(after.colours, before.colours);
    EXPECT_EQ(after.checked, before.checked);
    EXPECT_EQ(after.widths, before.widths);
    EXPECT_EQ(t.structureVersion(), structure);
    EXPECT_TRUE(t.takeChangedRows().empty());
    EXPECT_FALSE(t.takeStructureChanged());
    EXPECT_EQ(t.cursorRow(), 1);
    EXPECT_EQ(t.cursorColumn(), 1);
}

TEST(ResultTable, CellsChecksAndColours) {
    ResultTable t = makeServiceTable({"型号", "颜色"}, 2);
    EXPECT_TRUE(t.isChecked(1));
    EXPECT_FALSE(t.isChecked(0));
    EXPECT_TRUE(t.setChecked(1, false));
    EXPECT_FALSE(t.isChecked(1));

    EXPECT_TRUE(t.setCellText(2, 5, "iPhone"));
    EXPECT_EQ(t.cellText(2, 5), "iPhone");
    EXPECT_EQ(t.textColour(2, 5), kDefaultTextColour);
    EXPECT_FALSE(t.explicitTextColour(2, 5).has_value());
    EXPECT_TRUE(t.setTextColour(2, 5, kGreen));
    EXPECT_EQ(t.textColour(2, 5), kGreen);
    EXPECT_TRUE(t.setTextColour(2, 6, 0x000000));  // explicit black differs from "none set"
    EXPECT_EQ(t.explicitTextColour(2, 6), Colour{0});

    // Clearing takes the text and the colour together, and the rest of the row stays.
    EXPECT_TRUE(t.clearCell(2, 5));
    EXPECT_EQ(t.cellText(2, 5), "");
    EXPECT_FALSE(t.explicitTextColour(2, 5).has_value());
    EXPECT_EQ(t.cellText(2, col::kIdentifier), "IMEI2");
}

TEST(ResultTable, DeletingRowsAndColumnsKeepsEverythingAligned) {
    ResultTable t = makeServiceTable({"A", "B"}, 4);  // rows 1..4, columns 0..6
    for (int r = 1; r <= 4; ++r) {
        // Check, colour and text are all derived from the row number, so any one of them left
        // behind by a deletion would no longer fit the ID beside it.
        t.setChecked(r, r % 2 == 0);
        t.setTextColour(r, 5, static_cast<Colour>(r));
        t.setCellText(r, 6, "B" + std::to_string(r));
    }
    t.setColumnWidth(5, 0);
    t.setColumnWidth(6, 66);

    ASSERT_TRUE(t.deleteRow(2));
    ASSERT_EQ(t.rowCount(), 4);
    // The original number of the record now at each row: with row 2 gone, records 3 and 4 have
    // moved up to rows 2 and 3. Entry 0 only fills the header's place.
    const int ids[] = {0, 1, 3, 4};
    for (int r = 1; r < 4; ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(t.cellText(r, col::kId), std::to_string(ids[r]));
        EXPECT_EQ(t.isChecked(r), ids[r] % 2 == 0);
        EXPECT_EQ(t.textColour(r, 5), static_cast<Colour>(ids[r]));
        EXPECT_EQ(t.cellText(r, 6), "B" + std::to_string(ids[r]));
        EXPECT_GT(t.rowVersion(r), 0u);
    }

    ASSERT_TRUE(t.deleteColumn(5));
    ASSERT_EQ(t.columnCount(), 6);
    EXPECT_EQ(t.cellText(0, 5), "B");
    EXPECT_EQ(t.cellText(3, 5), "B4");
    // Column 6 has moved to 5 and brought its own width along. The colours set in the deleted
    // column must not show up in it, which the next check covers.
    EXPECT_EQ(t.columnWidth(5), 66);
    EXPECT_EQ(t.textColour(3, 5), kDefaultTextColour);
    EXPECT_EQ(t.headerLine(), "ID-IMEI/SN-单号状态B");

    ASSERT_TRUE(t.deleteColumn(0));
    // The check mark belonged to the deleted column and does not pass to the one that takes over
    // index 0.
    EXPECT_FALSE(t.isCheckColumn(0));
    EXPECT_EQ(t.cellText(0, 0), "ID");

    const int column = t.appendColumn("C");
    EXPECT_EQ(column, 5);
    EXPECT_EQ(t.cellText(0, 5), "C");
    // Existing rows gain an empty cell for the new column.
    EXPECT_EQ(t.cellText(3, 5), "");
    const int row = t.appendRow();
    EXPECT_EQ(row, 4);
    EXPECT_FALSE(t.isChecked(row));
    EXPECT_TRUE(t.setCellText(row, 5, "new"));
}

TEST(ResultTable, ResetClearsContentKeepsShape) {
    ResultTable t = makeServiceTable({"A"}, 3);
    t.setTextColour(2, 5, kRed);
    t.setColumnWidth(3, 55);
    // Texts including the titles, checks and colours are cleared; the number of rows and columns,
    // the widths and the check column remain.
    t.reset();
    EXPECT_EQ(t.rowCount(), 4);
    EXPECT_EQ(t.columnCount(), 6);
    for (int r = 0; r < 4; ++r) {
        EXPECT_FALSE(t.isChecked(r));
        for (int c = 0; c < 6; ++c) {
            EXPECT_EQ(t.cellText(r, c), "");
            EXPECT_FALSE(t.explicitTextColour(r, c).has_value());
        }
    }
    EXPECT_EQ(t.columnWidth(3), 55);
    EXPECT_TRUE(t.isCheckColumn(0));
    EXPECT_TRUE(t.takeStructureChanged());
}

TEST(ResultTable, CursorFollowsRowAndColumnRemoval) {
    ResultTable t = makeServiceTable({"A"}, 5);
    EXPECT_TRUE(t.setCursor(4, 2));
    EXPECT_EQ(t.cursorRow(), 4);
    EXPECT_EQ(t.cursorColumn(), 2);
    t.deleteRow(1);
    // Removing a row above the cursor moves it up by one, so it stays on the same record, as the
    // ID shows. This has to be checked before the ID column itself is deleted below.
    EXPECT_EQ(t.cursorRow(), 3);
    EXPECT_EQ(t.cellText(t.cursorRow(), col::kId), "4");
    t.deleteColumn(1);
    EXPECT_EQ(t.cursorColumn(), 1);
    t.deleteRow(3);
    // The cursor's own row is gone, and the cursor does not jump to a neighbour.
    EXPECT_EQ(t.cursorRow(), -1);
}

TEST(ResultTable, ChangeSetReturnsChangedRowsOnceAndClears) {
    ResultTable t = makeServiceTable({"A"}, 10);
    t.takeChangedRows();
    EXPECT_TRUE(t.takeStructureChanged());

    t.setCellText(7, 5, "x");
    t.setCellText(3, 5, "y");
    t.setCellText(7, 4, "完成");
    t.setTextColour(9, 5, kGreen);
    t.setChecked(1, false);
    t.setCellText(5, 5, "");        // no change: not reported
    t.setChecked(2, true);          // already checked: not reported
    // Rows come out in ascending order whatever the order of the writes, and row 7 appears once
    // although two of its cells changed.
    EXPECT_EQ(t.takeChangedRows(), (std::vector<int>{1, 3, 7, 9}));
    EXPECT_TRUE(t.takeChangedRows().empty());
    EXPECT_FALSE(t.takeStructureChanged());

    t.clearCell(3, 5);
    EXPECT_EQ(t.takeChangedRows(), (std::vector<int>{3}));

    // Structure changes are reported through their own flag.
    t.setCellText(4, 5, "z");
    // Deleting a row shifts the ones below, so the pending entry for row 4 would now name another
    // record. It is dropped, and the structure flag tells the reader to take the whole table
    // again.
    t.deleteRow(2);
    EXPECT_TRUE(t.takeStructureChanged());
    EXPECT_TRUE(t.takeChangedRows().empty());
    t.setCellText(2, 5, "again");
    EXPECT_EQ(t.takeChangedRows(), (std::vector<int>{2}));
    t.appendRow();
    EXPECT_TRUE(t.takeStructureChanged());
}

TEST(ResultTable, VersionStamps) {
    ResultTable t = makeServiceTable({"A"}, 3);
    const std::uint64_t structure = t.structureVersion();
    const std::uint64_t row2 = t.rowVersion(2);

    t.setCellText(2, 5, "x");
    EXPECT_GT(t.rowVersion(2), row2);
    // Stamps are compared across rows: the row written last has the highest one, even above row 3,
    // which was added after row 2.
    EXPECT_GT(t.rowVersion(2), t.rowVersion(1));
    EXPECT_GT(t.rowVersion(2), t.rowVersion(3));
    EXPECT_EQ(t.structureVersion(), structure);
    const std::uint64_t afterText = t.rowVersion(2);
    t.setCellText(2, 5, "x");
    // Writing the same text again is no change and gives no new stamp.
    EXPECT_EQ(t.rowVersion(2), afterText);
    t.setChecked(3, false);
    EXPECT_GT(t.rowVersion(3), afterText);
    EXPECT_EQ(t.structureVersion(), structure);

    // A width is no change of shape: savers write it without rewriting the rows.
    const std::uint64_t widths = t.widthsVersion();
    const std::uint64_t newest = t.version();
    t.setColumnWidth(5, 77);
    EXPECT_GT(t.widthsVersion(), widths);
    EXPECT_EQ(t.structureVersion(), structure);
    // Not even the newest overall stamp moves, so a reader that watches only version() does not
    // learn of a new width.
    EXPECT_EQ(t.version(), newest);

    struct Step {
        const char* name;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*apply)(ResultTable&);
    };
    // The steps run in order on one table and build on each other: deleteColumn removes column 6,
    // which appendColumn added two steps before. Changing a title counts as structure, and so does
    // restoring the table's own snapshot.
    const Step steps[] = {
        {"header", [](ResultTable& x) { x.setCellText(0, 5, "B"); }},
        {"appendRow", [](ResultTable& x) { x.appendRow(); }},
        {"appendColumn", [](ResultTable& x) { x.appendColumn("C"); }},
        {"deleteRow", [](ResultTable& x) { x.deleteRow(1); }},
        {"deleteColumn", [](ResultTable& x) { x.deleteColumn(6); }},
        {"checkColumn", [](ResultTable& x) { x.setCheckColumn(1); }},
        {"reset", [](ResultTable& x) { x.reset(); }},
        {"restore", [](ResultTable& x) { x.restore(x.snapshot()); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::uint64_t before = t.structureVersion();
        step.apply(t);
        EXPECT_GT(t.structureVersion(), before);
    }
}

TEST(ResultTable, SnapshotRoundTrip) {
    ResultTable t = makeServiceTable({"型号", "状态2"}, 3);
    t.setCellText(2, 5, "iPhone 15");
    t.setTextColour(2, 5, kGreen);
    t.setTextColour(3, 6, 0x123456);
    t.setChecked(1, false);
    t.setColumnWidth(6, 0);

    // The copy starts as the one-cell placeholder, so restore has to change its shape as well as
    // its content.
    ResultTable copy;
    copy.restore(t.snapshot());
    ASSERT_EQ(copy.rowCount(), t.rowCount());
    ASSERT_EQ(copy.columnCount(), t.columnCount());
    for (int r = 0; r < t.rowCount(); ++r) {
        EXPECT_EQ(copy.isChecked(r), t.isChecked(r));
        for (int c = 0; c < t.columnCount(); ++c) {
            EXPECT_EQ(copy.cellText(r, c), t.cellText(r, c));
            EXPECT_EQ(copy.explicitTextColour(r, c), t.explicitTextColour(r, c));
        }
    }
    for (int c = 0; c < t.columnCount(); ++c) {
        EXPECT_EQ(copy.columnWidth(c), t.columnWidth(c));
        EXPECT_EQ(copy.isCheckColumn(c), t.isCheckColumn(c));
    }
    EXPECT_EQ(copy.headerLine(), t.headerLine());
}

TEST(ResultTable, RestoreToleratesRaggedSnapshots) {
    ResultTable::Snapshot s;
    // Three columns come out of this: row 1 is padded with an empty cell, and the fourth cell of
    // row 2 is dropped. The shorter lists below are filled up with no colour, unchecked and no
    // check column.
    s.texts = {{"", "ID", "x"}, {"", "1"}, {"", "2", "b", "extra"}};
    s.colours = {{}, {std::nullopt, kRed}};
    s.checked = {false, true};
    s.widths = {25, 50, -3};
    s.checkColumns = {true};
    ResultTable t;
    // Cell 0,0 still exists after the first restore, so the cursor survives it. The empty snapshot
    // leaves no column to stand on, and the cursor goes to -1.
    t.setCursor(0, 0);
    t.restore(s);
    ASSERT_EQ(t.rowCount(), 3);
    ASSERT_EQ(t.columnCount(), 3);
    EXPECT_EQ(t.cellText(1, 2), "");
    EXPECT_EQ(t.cellText(2, 2), "b");
    EXPECT_EQ(t.cellText(2, 3), "");
    EXPECT_EQ(t.textColour(1, 1), kRed);
    EXPECT_TRUE(t.isChecked(1));
    EXPECT_FALSE(t.isChecked(2));
    EXPECT_EQ(t.columnWidth(2), 0);
    EXPECT_TRUE(t.isCheckColumn(0));
    EXPECT_FALSE(t.isCheckColumn(2));
    EXPECT_EQ(t.cursorRow(), 0);

    t.restore(ResultTable::Snapshot{});
    // The header row remains even without any column, which is what lets appendColumn store a
    // title afterwards.
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.columnCount(), 0);
    EXPECT_EQ(t.cursorRow(), -1);
    EXPECT_EQ(t.appendColumn("A"), 0);
    EXPECT_EQ(t.cellText(0, 0), "A");
}

TEST(ResultTable, JobsWritingUnderTheLock) {
    constexpr int kRecords = 400;
    ResultTable t = makeServiceTable({"A"}, kRecords);
    t.takeChangedRows();
    TableLock lock;
    BatchProgress progress;
    progress.start(kRecords);
    std::vector<std::thread> workers;
    for (int w = 0; w < 8; ++w) {
        workers.emplace_back([&, w] {
            // Worker w takes rows 1 + w, 9 + w and so on, so each row has one writer and 400 rows
            // make 50 for each worker.
            for (int row = 1 + w; row <= kRecords; row += 8) {
                {
                    // The three writes form one step for other threads. The guard also covers what
                    // the rows share, such as the cursor and the set of changed rows.
                    std::lock_guard guard(lock);
                    t.setCellText(row, col::kStatus, std::string(status::kDone));
                    t.setTextColour(row, col::kFirstResult, kGreen);
                    t.setCursor(row, col::kId);
                }
                // Called after the guard is released, so the progress counter has to cope with
                // several threads by itself.
                progress.finishOne();
            }
        });
    }
    // After the joins no other thread is left, so the table can be read below without the lock.
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(progress.done(), kRecords);
    EXPECT_EQ(progress.remaining(), 0);
    const std::vector<int> changed = t.takeChangedRows();
    ASSERT_EQ(changed.size(), static_cast<std::size_t>(kRecords));
    // Each row is reported once and in order, however the workers interleaved.
    for (int i = 0; i < kRecords; ++i) EXPECT_EQ(changed[static_cast<std::size_t>(i)], i + 1);
    for (int row = 1; row <= kRecords; ++row) EXPECT_EQ(t.cellText(row, col::kStatus), "完成");
}

#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
// Guarded by the condition above because mallinfo2 exists only from that glibc version on. The
// limit is 150 MiB for about 1.2 million cells, or roughly 131 bytes for each cell with its text,
// colour and share of the row.
TEST(ResultTable, HundredThousandRowsStayLean) {
    const std::size_t before = mallinfo2().uordblks;
    {
        ResultTable t = makeServiceTable({"型号", "颜色", "容量", "激活状态", "保修状态", "购买日期", "序列号"}, 100000);
        ASSERT_EQ(t.columnCount(), 12);
        for (int row = 1; row < t.rowCount(); ++row) {
            t.setCellText(row, col::kReference, std::to_string(1000000 + row));
            t.setCellText(row, col::kStatus, "完成");
            t.setCellText(row, 5, "iPhone 15 Pro Max 256GB");
            t.setCellText(row, 6, "Natural Titanium");
            t.setCellText(row, 7, "256GB");
            t.setCellText(row, 8, "已激活");
            t.setTextColour(row, 8, kGreen);
            t.setCellText(row, 9, "保修已过期 Out Of Warranty");
            t.setCellText(row, 10, "2023-09-22");
            t.setCellText(row, 11, "F2LXK0ABCDEF");
        }
        // Measured while the table is still alive; after the closing brace its memory would be
        // gone.
        const std::size_t used = mallinfo2().uordblks - before;
        // Puts the figure in the test report even when the limit holds, so growth can be seen
        // before it fails.
        RecordProperty("heap_bytes", std::to_string(used));
        EXPECT_LT(used, 150u * 1024 * 1024);
    }
}
#endif

}  // namespace
}  // namespace tarvo
