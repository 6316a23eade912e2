#pragma once
// The results table: the one store of a batch. Row 0 holds the column titles, column 0 the
// check marks; every other cell is text with an optional text colour. Reads outside the table
// give "" or false, writes outside it do nothing and return false.
//
// The table itself is not thread-safe: every access from a query job goes through TableLock,
// and the window thread takes the same lock while a batch runs.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

// Colours are 24-bit values laid out 0x00BBGGRR (red in the low byte).
using Colour = std::uint32_t;
inline constexpr Colour kGreen = 0x8000;
inline constexpr Colour kRed = 0xFF;
inline constexpr Colour kDefaultTextColour = 0x000000;  // the grid's default text colour (black)

// Fixed columns of every table.
namespace col {
inline constexpr int kCheck = 0;
inline constexpr int kId = 1;
inline constexpr int kIdentifier = 2;
inline constexpr int kReference = 3;
inline constexpr int kStatus = 4;
inline constexpr int kFirstResult = 5;
}  // namespace col

// Status texts of column 4.
namespace status {
inline constexpr std::string_view kNew = "";
inline constexpr std::string_view kPolling = "查询中";
inline constexpr std::string_view kDone = "完成";
inline constexpr std::string_view kRejected = "拒绝";
inline constexpr std::string_view kAwaitLater = "等待获取结果";
inline constexpr std::string_view kPollLimit = "查询次数超时等稍后再试";
}  // namespace status

class ResultTable {
public:
    ResultTable();  // one row, one column reading "请选择服务", 100 pixels wide

    int rowCount() const;
    int columnCount() const;

    std::string cellText(int row, int column) const;
    bool setCellText(int row, int column, std::string_view text);
    bool isChecked(int row) const;
    bool setChecked(int row, bool checked);

    bool setTextColour(int row, int column, Colour colour);
    Colour textColour(int row, int column) const;           // kDefaultTextColour when none was set
    std::optional<Colour> explicitTextColour(int row, int column) const;  // nullopt when none was set
    bool clearCell(int row, int column);                    // removes text and colour

    bool isCheckColumn(int column) const;
    bool setCheckColumn(int column);

    int appendColumn(std::string_view header);  // returns the new column's index
    int appendRow();                            // returns the new row's index
    bool deleteRow(int row);                    // row 0 (the titles) stays: false
    bool deleteColumn(int column);
    void reset();                               // clears every cell's content and colour, keeps the counts

    bool setColumnWidth(int column, int pixels);
    int columnWidth(int column) const;          // 0 = hidden; -1 outside the table

    int cursorRow() const;                      // -1 when there is no cursor
    int cursorColumn() const;
    bool setCursor(int row, int column);

    // Rows changed since the last call (cell text, colour, check mark), sorted, and the
    // set is cleared. structureChanged() tells whether rows/columns were added or removed
    // (or the table was reset) since the last takeStructureChanged().
    std::vector<int> takeChangedRows();
    bool takeStructureChanged();

    // Version stamps for savers that keep their own record of what they wrote (history files):
    // every change of a row's cells or check mark gives that row the next value of a
    // table-wide counter; every structural change (rows or columns added or removed, reset,
    // restore, a header cell changed) bumps structureVersion(); a column width change bumps
    // widthsVersion() only. Independent of takeChangedRows().
    std::uint64_t rowVersion(int row) const;        // 0 outside the table
    std::uint64_t version() const { return versionCounter_; }  // the newest row version given out
    std::uint64_t structureVersion() const;
    std::uint64_t widthsVersion() const;

    // Joined header cells of columns 1.., used to compare against a service's expected header.
    std::string headerLine() const;

    // Whole-table copies (history files, snapshots taken under the lock).
    struct Snapshot {
        std::vector<std::vector<std::string>> texts;                 // [row][column]
        std::vector<std::vector<std::optional<Colour>>> colours;     // [row][column]
        std::vector<bool> checked;                                   // [row]
        std::vector<int> widths;                                     // [column]
        std::vector<bool> checkColumns;                              // [column]
    };
    Snapshot snapshot() const;
    void restore(Snapshot snapshot);  // pass an rvalue to move the texts in instead of copying them

private:
    struct Cell {
        std::string text;
        std::optional<Colour> colour;
    };
    bool inside(int row, int column) const;
    void markRow(int row);
    void markStructure();

    std::vector<std::vector<Cell>> cells_;  // [row][column]
    std::vector<bool> checked_;             // [row]
    std::vector<int> widths_;               // [column]
    std::vector<bool> checkColumns_;        // [column]
    int cursorRow_ = -1;
    int cursorColumn_ = -1;
    std::vector<int> changedRows_;
    std::vector<bool> rowChangedFlag_;
    bool structureChanged_ = true;
    std::vector<std::uint64_t> rowVersions_;  // [row]
    std::uint64_t versionCounter_ = 0;
    std::uint64_t structureVersion_ = 1;
    std::uint64_t widthsVersion_ = 1;
};

// The table's mutual-exclusion lock. A real mutex: every job access goes through it.
class TableLock {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::mutex mutex_;
};

// Progress of the running batch: total fixed at start, done only ever incremented atomically.
class BatchProgress {
public:
    void start(int total) {
        total_.store(total);
        done_.store(0);
    }
    int finishOne() { return done_.fetch_add(1) + 1; }
    int total() const { return total_.load(); }
    int done() const { return done_.load(); }
    int remaining() const { return total() - done(); }

private:
    std::atomic<int> total_{0};
    std::atomic<int> done_{0};
};

}  // namespace tarvo
