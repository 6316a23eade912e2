/*
 * Shows a shared table through a private copy of its shape: row count, columns, widths and cursor.
 * A timer pulls changes under the lock, then applies them and emits signals with the lock
 * released. Cell contents are not part of that copy; they are fetched row by row when a view asks
 * and kept in a cache keyed by table row. Cached rows therefore have to be dropped before the
 * signal that makes a view read them again.
 */
#include "platform/result_table_model.h"

#include "platform/qt_text.h"
#include "platform/row_ranges.h"

#include <algorithm>
#include <mutex>

namespace tarvo {

namespace {
constexpr int kRefreshMilliseconds = 33;
// Enough for every row a screen shows; the cache starts over when it is full.
constexpr std::size_t kMaxCachedRows = 512;
}

ResultTableModel::ResultTableModel(ResultTable& table, TableLock& lock, QObject* parent)
    : QAbstractTableModel(parent), table_(table), lock_(lock) {
    // Everything the table holds now is the starting point; its change set so far is taken over.
    Pulled pulled = pullChanges();
    rows_ = pulled.rows;
    columns_ = std::move(pulled.columns);
    widths_ = columnWidthsOf(columns_);
    cursorRow_ = pulled.cursorRow;
    cursorColumn_ = pulled.cursorColumn;
    timer_.setInterval(kRefreshMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &ResultTableModel::refreshNow);
    timer_.start();
}

// Answers with the count last announced to the views, not the table's live one, which a worker may
// already have raised. A cell has no children, hence 0 for a valid parent.
int ResultTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

bool ResultTableModel::isCheckColumn(int column) const {
    return column >= 0 && column < static_cast<int>(columns_.size()) && columns_[column].check;
}

// Red sits in the lowest byte: 0x000000FF becomes QColor(255, 0, 0).
QColor ResultTableModel::toQColor(Colour colour) {
    return QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                  static_cast<int>((colour >> 16) & 0xFF));
}

// Fetches a whole row in one hold of the lock, so its texts, colours and check state belong
// together. The returned reference lasts until the row is forgotten or the cache is cleared, which
// the next call for another row may do; use it at once.
const ResultTableModel::CachedRow& ResultTableModel::cachedRow(int row) const {
    if (const auto found = rowCache_.find(row); found != rowCache_.end()) return found->second;
    if (rowCache_.size() >= kMaxCachedRows) rowCache_.clear();

    const int columns = static_cast<int>(columns_.size());
    std::vector<std::string> texts(static_cast<std::size_t>(columns));
    CachedRow fresh;
    fresh.colours.resize(static_cast<std::size_t>(columns));
    {
        std::lock_guard guard(lock_);
        for (int column = 0; column < columns; ++column) {
            const auto c = static_cast<std::size_t>(column);
            // Check cells keep an empty text and no colour; their state is the one flag per row
            // read below.
            if (columns_[c].check) continue;
            texts[c] = table_.cellText(row, column);
            fresh.colours[c] = table_.explicitTextColour(row, column);
        }
        fresh.checked = table_.isChecked(row);
    }
    fresh.texts.reserve(texts.size());
    // The conversion to Qt strings waits until the lock is released, which keeps workers blocked
    // for less time.
    for (const std::string& text : texts) fresh.texts.push_back(toQString(text));
    return rowCache_.emplace(row, std::move(fresh)).first->second;
}

// Takes table rows, not view rows. With 600 changed rows and 40 cached ones, clearing is less work
// than 600 lookups; unchanged rows lost that way are fetched again on demand.
void ResultTableModel::forgetRows(const std::vector<int>& tableRows) {
    if (rowCache_.empty()) return;
    if (tableRows.size() >= rowCache_.size()) {
        rowCache_.clear();
        return;
    }
    for (int row : tableRows) rowCache_.erase(row);
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= columnCount()) return {};
    if (role == Qt::ToolTipRole) {
        // Either column shows the note of the row's identifier, so the lookup below reads the
        // identifier column even when the pointer is over the ID.
        if (identifierNotes_.empty() || (index.column() != col::kId && index.column() != col::kIdentifier)) return {};
        const CachedRow& row = cachedRow(tableRow(index.row()));
        if (static_cast<std::size_t>(col::kIdentifier) >= row.texts.size()) return {};
        const QString note = identifierNote(row.texts[static_cast<std::size_t>(col::kIdentifier)].toStdString());
        return note.isEmpty() ? QVariant() : QVariant(note);
    }
    // Views also ask for fonts, alignment and more; turning those roles away here avoids locking
    // the table for them.
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::CheckStateRole && role != Qt::ForegroundRole) {
        return {};
    }
    const auto column = static_cast<std::size_t>(index.column());
    const bool check = columns_[column].check;
    // A check column answers the check-state role alone, and other columns answer everything but
    // that role, so text cells get no check box.
    if ((role == Qt::CheckStateRole) != check) return {};
    const CachedRow& row = cachedRow(tableRow(index.row()));
    switch (role) {
        case Qt::CheckStateRole: return static_cast<int>(row.checked ? Qt::Checked : Qt::Unchecked);
        case Qt::ForegroundRole:
            if (!row.colours[column]) return {};
            return toQColor(*row.colours[column]);
        default: return row.texts[column];
    }
}

void ResultTableModel::setIdentifierNotes(std::unordered_map<std::string, QString> notes) {
    identifierNotes_ = std::move(notes);
    // The notes live outside the row cache, so nothing is forgotten here; the signal alone makes
    // views ask for the tooltips again.
    if (rows_ > 0) Q_EMIT dataChanged(index(0, col::kId), index(rows_ - 1, col::kIdentifier), {Qt::ToolTipRole});
}

QString ResultTableModel::identifierNote(const std::string& identifier) const {
    const auto it = identifierNotes_.find(identifier);
    return it == identifierNotes_.end() ? QString() : it->second;
}

// Accepts nothing but a check state for a check column; a partially checked value counts as
// unchecked.
bool ResultTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rows_ || !isCheckColumn(index.column())) {
        return false;
    }
    const bool checked = value.toInt() == static_cast<int>(Qt::Checked);
    bool written = false;
    {
        // The lock ends with this block because a view may answer dataChanged() by calling data(),
        // which takes the lock itself.
        std::lock_guard guard(lock_);
        written = table_.setChecked(tableRow(index.row()), checked);
    }
    // Has to precede the signal, or a view reading the cell in response would get the old check
    // state from the cache.
    forgetRows({tableRow(index.row())});
    if (written) Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return written;
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (isCheckColumn(index.column())) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) {
        if (section < 0 || section >= rows_) return {};
        // Numbering starts at 1, so view row 0 is labelled 1, which is also its table row.
        return section + 1;
    }
    if (section < 0 || section >= columnCount()) return {};
    return columns_[section].header;
}

bool ResultTableModel::setCursor(int viewRowIndex, int column) {
    const int row = tableRow(viewRowIndex);
    bool moved = false;
    {
        std::lock_guard guard(lock_);
        moved = table_.setCursor(row, column);
    }
    if (moved) {
        // Remembering the accepted position keeps the next refresh from seeing a difference and
        // reporting the user's own move back. A refused move leaves the remembered one as it was.
        cursorRow_ = row;
        cursorColumn_ = column;
    }
    return moved;
}

// Zero or less becomes 1, since a QTimer with interval 0 fires on every pass of the event loop.
void ResultTableModel::setRefreshInterval(int milliseconds) { timer_.setInterval(std::max(1, milliseconds)); }

std::vector<int> ResultTableModel::columnWidthsOf(const std::vector<ColumnInfo>& columns) {
    std::vector<int> widths;
    widths.reserve(columns.size());
    for (const ColumnInfo& column : columns) widths.push_back(column.width);
    return widths;
}

// The order matters: the shape decides whether the row step may run, because a reset moves the
// pulled columns away and that step still needs them. The view state comes last, when the rows a
// cursor may point to exist in the model.
void ResultTableModel::refreshNow() {
    Pulled pulled = pullChanges();
    const bool reset = applyShape(pulled);
    if (!reset) applyRows(pulled);
    applyViewState(pulled, reset);
}

ResultTableModel::Pulled ResultTableModel::pullChanges() const {
    Pulled pulled;
    // A single hold covers everything, so the change list, the row count and the columns describe
    // the same moment.
    std::lock_guard guard(lock_);
    pulled.structure = table_.takeStructureChanged();
    pulled.changedRows = table_.takeChangedRows();
    // The header row is not counted: 5 table rows give 4 view rows, and an empty table gives 0
    // instead of -1.
    pulled.rows = std::max(0, table_.rowCount() - 1);
    const int columnCount = table_.columnCount();
    pulled.columns.reserve(static_cast<std::size_t>(std::max(0, columnCount)));
    for (int column = 0; column < columnCount; ++column) {
        pulled.columns.push_back({toQString(table_.cellText(0, column)), table_.isCheckColumn(column),
                                  table_.columnWidth(column)});
    }
    pulled.cursorRow = table_.cursorRow();
    pulled.cursorColumn = table_.cursorColumn();
    return pulled;
}

bool ResultTableModel::applyShape(Pulled& pulled) {
    // Widths are left out of the comparison, so resizing a column does not cost a reset. With 10
    // rows shown, a pull of 7 resets the model, while a pull of 12 leaves the growth to
    // applyRows().
    const bool sameColumns = std::equal(pulled.columns.begin(), pulled.columns.end(), columns_.begin(), columns_.end(),
                                        [](const ColumnInfo& a, const ColumnInfo& b) {
                                            return a.header == b.header && a.check == b.check;
                                        });
    if (sameColumns && pulled.rows >= rows_) return false;
    // Cached rows hold one entry per column of the old shape; kept across the reset, they could be
    // indexed with a column they lack.
    rowCache_.clear();
    beginResetModel();
    rows_ = pulled.rows;
    columns_ = std::move(pulled.columns);
    widths_ = columnWidthsOf(columns_);
    endResetModel();
    return true;
}

void ResultTableModel::applyRows(Pulled& pulled) {
    if (pulled.structure) {
        rowCache_.clear();
    } else {
        forgetRows(pulled.changedRows);
    }
    const int oldRows = rows_;
    if (pulled.rows > oldRows) {
        // Going from 10 to 12 rows announces rows 10 to 11. The count has to change between the
        // begin and end calls, as Qt's model protocol requires.
        beginInsertRows(QModelIndex(), oldRows, pulled.rows - 1);
        rows_ = pulled.rows;
        endInsertRows();
    }
    // Titles and kinds are the same; the widths come with the view state.
    for (std::size_t column = 0; column < columns_.size(); ++column) columns_[column].width = pulled.columns[column].width;
    const int lastColumn = static_cast<int>(columns_.size()) - 1;
    if (lastColumn < 0) return;
    if (pulled.structure) {
        // Rows may have been replaced in place (reset, reload): repaint what was there.
        if (oldRows > 0) Q_EMIT dataChanged(index(0, 0), index(oldRows - 1, lastColumn));
        return;
    }
    std::vector<int> changed = std::move(pulled.changedRows);
    for (int& row : changed) row = viewRow(row);
    // The limit is the old row count because the insertion has already announced the new rows.
    // With 10 old rows, changed table row 11 is view row 10 and is dropped, as is the header row,
    // which maps to -1.
    for (const RowRange& range : mergeRowRanges(std::move(changed), oldRows)) {
        Q_EMIT dataChanged(index(range.first, 0), index(range.last, lastColumn));
    }
}

void ResultTableModel::applyViewState(const Pulled& pulled, bool reset) {
    std::vector<int> widths = columnWidthsOf(columns_);
    // A reset gives the header its default section sizes back: the view applies ours again.
    if (reset || widths != widths_) {
        // Stored before the signal, since listeners read the new widths through columnWidths().
        widths_ = std::move(widths);
        Q_EMIT columnWidthsChanged();
    }
    if (pulled.cursorRow != cursorRow_ || pulled.cursorColumn != cursorColumn_) {
        // Also stored first: a view that moves its current cell in response compares it with this
        // position and then has nothing to write back.
        cursorRow_ = pulled.cursorRow;
        cursorColumn_ = pulled.cursorColumn;
        Q_EMIT cursorMoved(cursorViewRow(), cursorColumn_);
    }
}

}  // namespace tarvo
