#pragma once
// Fits the results grid's column widths to their contents as the grid draws them (its font), and
// writes the widths into the table so that the history file keeps them. Every row counts: the
// widest cell of the column decides. Hidden columns stay hidden, check-box columns keep their
// width. Each distinct text of a column is measured once, by at most its first
// kMeasuredCharacters characters, and only the widest one asks the grid for its cell size.
//
// A table of 100,000 rows takes the font some hundred milliseconds to measure, so the work goes
// in slices of a few milliseconds on the window thread, one per turn of the event loop: the
// window keeps painting and answering meanwhile. The rows are read under the lock a chunk at a
// time. A change of the table's shape (rows or columns added or removed) starts the fit over.
#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

class QTableView;
class QTimer;

namespace tarvo {

class SharedTable;

inline constexpr int kMeasuredCharacters = 2000;

class ColumnFit : public QObject {
    Q_OBJECT

public:
    // The view shows the shared table's model.
    ColumnFit(QTableView& view, SharedTable& results, QObject* parent = nullptr);
    ~ColumnFit() override;

    // Starts a fit (one under way starts over, and its `done` is dropped). `done` runs on the
    // window thread once the widths are in the table.
    void start(std::function<void()> done = {});
    bool running() const;
    // Finishes the fit under way at once (the window is closing, or a caller needs the widths).
    void finishNow();

private:
    struct Column {
        int index = 0;
        int widestRow = -1;  // 0 = table row 1
        int widestWidth = -1;
    };

    void begin();
    // One slice of at most `budgetMs`; true when the fit is complete.
    bool step(double budgetMs);
    void complete();

    QTableView& view_;
    SharedTable& results_;
    QTimer* timer_;
    std::function<void()> done_;
    std::vector<Column> columns_;
    std::size_t column_ = 0;
    int nextRow_ = 1;
    std::uint64_t structure_ = 0;
    std::unordered_set<std::string> measured_;  // texts of the current column already measured
};

}  // namespace tarvo
