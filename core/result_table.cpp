// The results table model. Rows are vectors of small cells (text plus an optional colour);
// the per-row vectors (check marks, change flags, version stamps) always have one entry per
// row and the per-column vectors one entry per column.
//
// Change tracking: a cell, colour or check-mark change puts its row into the change set
// (once, thanks to the flag vector) and gives it the next version stamp. Adding or removing
// rows or columns, reset and restore raise the structure flag; after a structural change the
// reader refreshes everything, so removing a row simply empties the change set instead of
// renumbering it.
#include "core/result_table.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace tarvo {

namespace {

constexpr std::string_view kPlaceholder = "请选择服务";
constexpr int kPlaceholderWidth = 100;
constexpr int kDefaultColumnWidth = 100;

// The index must name an existing element, because an iterator past the end is undefined
// behaviour; callers check the range first. Later elements move down by one and keep their order.
template <typename T>
void eraseAt(std::vector<T>& v, int index) {
    v.erase(v.begin() + index);
}

}  // namespace

// Starts as one header row with a single placeholder cell, so the per-row and per-column vectors
// each begin with one entry. The row carries stamp 0 until its first change.
ResultTable::ResultTable()
    : cells_{{Cell{std::string(kPlaceholder), std::nullopt}}},
      checked_{false},
      widths_{kPlaceholderWidth},
      checkColumns_{false},
      rowChangedFlag_{false},
      rowVersions_{0} {}

int ResultTable::rowCount() const { return static_cast<int>(cells_.size()); }
int ResultTable::columnCount() const { return static_cast<int>(widths_.size()); }

// The column bound comes from the widths, not from the row itself, so it protects the cell access
// only while each row has as many cells as there are widths. Negative indexes are refused here,
// before callers cast them to an unsigned type.
bool ResultTable::inside(int row, int column) const {
    return row >= 0 && row < rowCount() && column >= 0 && column < columnCount();
}

// The caller has already checked the row. A repeated change adds no second list entry but still
// gets a new stamp: two edits of row 3 with the counter at 7 list it once and leave it at stamp 9.
void ResultTable::markRow(int row) {
    const auto r = static_cast<std::size_t>(row);
    if (!rowChangedFlag_[r]) {
        rowChangedFlag_[r] = true;
        changedRows_.push_back(row);
    }
    rowVersions_[r] = ++versionCounter_;
    if (row == 0) ++structureVersion_;  // the column titles are part of the table's shape
}

// The flag is lowered by whoever takes it, while the version only grows, so a reader can compare
// it with a remembered value without disturbing others.
void ResultTable::markStructure() {
    structureChanged_ = true;
    ++structureVersion_;
}

std::string ResultTable::cellText(int row, int column) const {
    if (!inside(row, column)) return {};
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].text;
}

bool ResultTable::setCellText(int row, int column, std::string_view text) {
    if (!inside(row, column)) return false;
    std::string& cell = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].text;
    // Writing the text already there marks nothing. The result says that the cell exists, not that
    // it changed.
    if (cell != text) {
        cell.assign(text);
        markRow(row);
    }
    return true;
}

bool ResultTable::isChecked(int row) const {
    return row >= 0 && row < rowCount() && checked_[static_cast<std::size_t>(row)];
}

bool ResultTable::setChecked(int row, bool checked) {
    if (row < 0 || row >= rowCount()) return false;
    if (checked_[static_cast<std::size_t>(row)] != checked) {
        checked_[static_cast<std::size_t>(row)] = checked;
        markRow(row);
    }
    return true;
}

bool ResultTable::setTextColour(int row, int column, Colour colour) {
    if (!inside(row, column)) return false;
    std::optional<Colour>& cell = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].colour;
    // A cell without a colour differs from every colour, so setting the default colour on it still
    // counts as a change and makes the colour explicit.
    if (cell != colour) {
        cell = colour;
        markRow(row);
    }
    return true;
}

Colour ResultTable::textColour(int row, int column) const {
    // Cells without their own colour and positions outside the table both read as the default;
    // explicitTextColour is the way to see that no colour was set.
    return explicitTextColour(row, column).value_or(kDefaultTextColour);
}

std::optional<Colour> ResultTable::explicitTextColour(int row, int column) const {
    if (!inside(row, column)) return std::nullopt;
    return cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].colour;
}

bool ResultTable::clearCell(int row, int column) {
    if (!inside(row, column)) return false;
    Cell& cell = cells_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    // A cell with a colour but no text still counts as filled. One that is already blank leaves
    // its row unmarked.
    if (!cell.text.empty() || cell.colour) {
        cell = Cell{};
        markRow(row);
    }
    return true;
}

bool ResultTable::isCheckColumn(int column) const {
    return column >= 0 && column < columnCount() && checkColumns_[static_cast<std::size_t>(column)];
}

bool ResultTable::setCheckColumn(int column) {
    if (column < 0 || column >= columnCount()) return false;
    if (!checkColumns_[static_cast<std::size_t>(column)]) {
        checkColumns_[static_cast<std::size_t>(column)] = true;
        markStructure();
    }
    return true;
}

int ResultTable::appendColumn(std::string_view header) {
    // Every row, the widths and the check flags must grow together, or the bounds test would admit
    // a column that some row lacks. Row stamps stay as they are; the structure version announces
    // the new column.
    for (std::vector<Cell>& row : cells_) row.emplace_back();
    widths_.push_back(kDefaultColumnWidth);
    checkColumns_.push_back(false);
    const int column = columnCount() - 1;
    if (!cells_.empty()) cells_.front().back().text.assign(header);
    markStructure();
    return column;
}

int ResultTable::appendRow() {
    cells_.emplace_back(widths_.size());
    checked_.push_back(false);
    rowChangedFlag_.push_back(false);
    // The new row gets a stamp but does not enter the change set, since the structure flag already
    // makes the reader refresh everything.
    rowVersions_.push_back(++versionCounter_);
    markStructure();
    return rowCount() - 1;
}

bool ResultTable::deleteRow(int row) {
    // Row 0 holds the column titles and stays.
    if (row < 1 || row >= rowCount()) return false;
    // The flags are lowered while the listed indexes still fit. With rows 2 and 5 listed and row 3
    // deleted, old row 5 becomes row 4; a flag left raised there would keep markRow from ever
    // listing it again.
    for (const int r : changedRows_) rowChangedFlag_[static_cast<std::size_t>(r)] = false;
    changedRows_.clear();
    eraseAt(cells_, row);
    eraseAt(checked_, row);
    eraseAt(rowChangedFlag_, row);
    eraseAt(rowVersions_, row);
    if (cursorRow_ == row) {
        cursorRow_ = -1;
        // The cursor stays on the same row content: at row 5, deleting row 2 moves it to 4. An
        // unset cursor of -1 passes both tests untouched.
        cursorColumn_ = -1;
    } else if (cursorRow_ > row) {
        --cursorRow_;
    }
    markStructure();
    return true;
}

bool ResultTable::deleteColumn(int column) {
    if (column < 0 || column >= columnCount()) return false;
    for (std::vector<Cell>& row : cells_) eraseAt(row, column);
    eraseAt(widths_, column);
    eraseAt(checkColumns_, column);
    // Losing its column unsets the whole cursor, row included. The change set can stay, because
    // row indexes do not move here.
    if (cursorColumn_ == column) {
        cursorRow_ = -1;
        cursorColumn_ = -1;
    } else if (cursorColumn_ > column) {
        --cursorColumn_;
    }
    markStructure();
    return true;
}

// Blanks every cell, the titles included, but keeps the rows, columns, widths, check columns and
// cursor. Rows already waiting in the change set stay there.
void ResultTable::reset() {
    for (std::vector<Cell>& row : cells_) {
        for (Cell& cell : row) cell = Cell{};
    }
    std::fill(checked_.begin(), checked_.end(), false);
    for (std::size_t r = 0; r < rowVersions_.size(); ++r) rowVersions_[r] = ++versionCounter_;
    markStructure();
}

bool ResultTable::setColumnWidth(int column, int pixels) {
    if (column < 0 || column >= columnCount() || pixels < 0) return false;
    int& width = widths_[static_cast<std::size_t>(column)];
    if (width != pixels) {
        width = pixels;
        ++widthsVersion_;  // saved on their own: a wider column rewrites no row
    }
    return true;
}

int ResultTable::columnWidth(int column) const {
    // -1 cannot be mistaken for a width, as setColumnWidth refuses negative values and restore
    // raises them to 0.
    if (column < 0 || column >= columnCount()) return -1;
    return widths_[static_cast<std::size_t>(column)];
}

int ResultTable::cursorRow() const { return cursorRow_; }
int ResultTable::cursorColumn() const { return cursorColumn_; }

bool ResultTable::setCursor(int row, int column) {
    if (!inside(row, column)) return false;
    cursorRow_ = row;
    cursorColumn_ = column;
    return true;
}

// Hands over the set and empties it; edits to rows 4, 1 and 4 again give 1, 4. Lowering the flags
// lets the next change list a row again.
std::vector<int> ResultTable::takeChangedRows() {
    std::vector<int> rows;
    rows.swap(changedRows_);
    for (const int r : rows) rowChangedFlag_[static_cast<std::size_t>(r)] = false;
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool ResultTable::takeStructureChanged() {
    const bool changed = structureChanged_;
    structureChanged_ = false;
    return changed;
}

std::uint64_t ResultTable::rowVersion(int row) const {
    if (row < 0 || row >= rowCount()) return 0;
    return rowVersions_[static_cast<std::size_t>(row)];
}

std::uint64_t ResultTable::structureVersion() const { return structureVersion_; }

std::uint64_t ResultTable::widthsVersion() const { return widthsVersion_; }

// Joins the titles without a separator and leaves out column 0: titles "A", "B", "C" give "BC".
std::string ResultTable::headerLine() const {
    std::string line;
    if (cells_.empty()) return line;
    const std::vector<Cell>& header = cells_.front();
    for (std::size_t c = 1; c < header.size(); ++c) line += header[c].text;
    return line;
}

// Splits the cells into parallel grids of texts and colours. The cursor, the stamps and the change
// set are not part of it.
ResultTable::Snapshot ResultTable::snapshot() const {
    Snapshot s;
    s.texts.reserve(cells_.size());
    s.colours.reserve(cells_.size());
    for (const std::vector<Cell>& row : cells_) {
        std::vector<std::string>& texts = s.texts.emplace_back();
        std::vector<std::optional<Colour>>& colours = s.colours.emplace_back();
        texts.reserve(row.size());
        colours.reserve(row.size());
        for (const Cell& cell : row) {
            texts.push_back(cell.text);
            colours.push_back(cell.colour);
        }
    }
    s.checked = checked_;
    s.widths = widths_;
    s.checkColumns = checkColumns_;
    return s;
}

void ResultTable::restore(Snapshot s) {
    // The column count comes from the widths; short or missing parts of a snapshot read as
    // empty cells, unchecked rows and text columns, and at least the header row exists.
    std::size_t columns = s.widths.size();
    // Without widths the longest text row decides: rows of 2 and 3 texts give 3 columns.
    if (columns == 0) {
        for (const auto& row : s.texts) columns = std::max(columns, row.size());
    }
    // Texts alone set the row count, so colours or check marks for further rows are dropped by the
    // limits below.
    const std::size_t rows = std::max<std::size_t>(1, s.texts.size());

    cells_.assign(rows, std::vector<Cell>(columns));
    for (std::size_t r = 0; r < s.texts.size(); ++r) {
        const std::size_t n = std::min(columns, s.texts[r].size());
        for (std::size_t c = 0; c < n; ++c) cells_[r][c].text = std::move(s.texts[r][c]);
    }
    for (std::size_t r = 0; r < std::min(rows, s.colours.size()); ++r) {
        const std::size_t n = std::min(columns, s.colours[r].size());
        for (std::size_t c = 0; c < n; ++c) cells_[r][c].colour = s.colours[r][c];
    }
    checked_.assign(rows, false);
    std::copy_n(s.checked.begin(), std::min(rows, s.checked.size()), checked_.begin());
    widths_.assign(columns, kDefaultColumnWidth);
    for (std::size_t c = 0; c < std::min(columns, s.widths.size()); ++c) widths_[c] = std::max(0, s.widths[c]);
    checkColumns_.assign(columns, false);
    std::copy_n(s.checkColumns.begin(), std::min(columns, s.checkColumns.size()), checkColumns_.begin());

    changedRows_.clear();
    rowChangedFlag_.assign(rows, false);
    rowVersions_.resize(rows);
    // The counter runs on rather than starting over, so no restored row can share a stamp with the
    // content it replaces.
    for (std::uint64_t& version : rowVersions_) version = ++versionCounter_;
    // Tested only after the cells and widths are replaced, because both counts are read from them.
    // A cursor that still fits the new table is kept.
    if (cursorRow_ >= rowCount() || cursorColumn_ >= columnCount()) {
        cursorRow_ = -1;
        cursorColumn_ = -1;
    }
    markStructure();
}

}  // namespace tarvo
