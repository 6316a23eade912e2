/*
 * Fits the columns of real grids and checks the widths left in both the view and the table behind
 * it. Each test builds a Grid, edits its table through SharedTable, starts a ColumnFit and then
 * waits for the callback or forces the end with finishNow. A zero-delay timer queued right after
 * start gets its turn while the fit is still going, so a test can look at or change the table in
 * the middle. refreshNow comes before the view's widths are read, so that grid and table are
 * compared in the same state.
 */
#include "app/gui/main/column_fit.h"

#include <QFontMetrics>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <string>

#include "core/table_layout.h"
#include "gui_test_main.h"
#include "platform/qt_text.h"
#include "platform/result_table_model.h"
#include "platform/result_table_view.h"
#include "platform/shared_table.h"

namespace tarvo {
namespace {

constexpr int kWaitMs = 60000;

struct Grid {
    SharedTable results;
    QTableView view;

    explicit Grid(int rows) {
        results.edit([rows](ResultTable& table) {
            rebuildForService(table, "型号\r\n颜色");
            // Identifiers count up from 356796480000000: with 50000 rows the last is
            // 356796480049999, with 3000 rows 356796480002999, the texts the tests measure.
            for (int i = 0; i < rows; ++i) appendRecord(table, std::to_string(356796480000000LL + i));
        });
        attachResultTableView(view, results.model());
        view.resize(900, 500);
        results.refreshNow();
    }
    int needed(const std::string& text) const { return QFontMetrics(view.font()).horizontalAdvance(toQString(text)); }
};

// A large table is fitted over several turns of the event loop: other events run in between,
// and the table keeps the widths the grid shows.
TEST(ColumnFit, LargeTableIsFittedInSlicesBetweenOtherEvents) {
    Grid grid(50000);
    const std::string wide = "iPhone 15 Pro Max 256GB 原色钛金属 " + std::string(40, 'W');
    // The widest text sits in row 49000 of 50000, so a fit that measured only the first rows would
    // leave the column too narrow.
    grid.results.edit([&](ResultTable& table) { table.setCellText(49000, col::kFirstResult, wide); });
    ColumnFit fit(grid.view, grid.results);
    bool done = false;
    bool otherEventRanDuringFit = false;
    fit.start([&] { done = true; });
    QTimer::singleShot(0, [&] { otherEventRanDuringFit = fit.running(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs));
    grid.results.refreshNow();
    EXPECT_TRUE(otherEventRanDuringFit);
    EXPECT_FALSE(fit.running());
    EXPECT_GE(grid.view.columnWidth(col::kFirstResult), grid.needed(wide));
    EXPECT_GE(grid.view.columnWidth(col::kIdentifier), grid.needed("356796480049999"));
    grid.results.read([&](const ResultTable& table) {
        for (int column : {col::kIdentifier, col::kFirstResult}) {
            EXPECT_EQ(table.columnWidth(column), grid.view.columnWidth(column)) << column;
        }
    });
}

// A column added while a fit runs is measured too: a change of the table's shape starts it over.
TEST(ColumnFit, AColumnAddedDuringTheFitIsMeasured) {
    Grid grid(20000);
    ColumnFit fit(grid.view, grid.results);
    bool done = false;
    bool added = false;
    int column = -1;
    const std::string wide = "追加的列 " + std::string(60, 'M');
    fit.start([&] { done = true; });
    QTimer::singleShot(0, [&] {
        added = fit.running();
        grid.results.edit([&](ResultTable& table) {
            column = table.appendColumn("新列");
            table.setCellText(7, column, wide);
        });
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kWaitMs));
    ASSERT_TRUE(added) << "the column came while the fit ran";
    grid.results.refreshNow();
    // Keeps the next check meaningful: a narrow starting width could not satisfy it by accident.
    EXPECT_GT(grid.needed(wide), 300);
    EXPECT_GE(grid.view.columnWidth(column), grid.needed(wide));
}

// finishNow completes a running fit at once; a hidden column stays hidden.
TEST(ColumnFit, FinishNowWritesTheWidthsAtOnce) {
    Grid grid(3000);
    // Width 0 in the table stands for a hidden column; the view may answer with its hidden flag or
    // a zero width, and the check below takes either.
    grid.results.edit([](ResultTable& table) { table.setColumnWidth(col::kFirstResult, 0); });
    grid.results.refreshNow();
    ColumnFit fit(grid.view, grid.results);
    int doneCount = 0;
    fit.start([&] { ++doneCount; });
    fit.finishNow();
    grid.results.refreshNow();
    // This test never waits on the event loop, so finishNow itself has to deliver the callback,
    // and only once.
    EXPECT_EQ(doneCount, 1);
    EXPECT_FALSE(fit.running());
    EXPECT_GE(grid.view.columnWidth(col::kIdentifier), grid.needed("356796480002999"));
    EXPECT_TRUE(grid.view.isColumnHidden(col::kFirstResult) || grid.view.columnWidth(col::kFirstResult) == 0);
    grid.results.read([](const ResultTable& table) { EXPECT_EQ(table.columnWidth(col::kFirstResult), 0); });
}

}  // namespace
}  // namespace tarvo
