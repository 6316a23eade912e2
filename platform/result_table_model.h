#pragma once
// The results grid's model: a Qt table model over a ResultTable that worker threads write to.
//
// Row 0 of the table is the header (headerData), so view row r shows table row r + 1. Column 0
// and any other check-box column carry Qt::CheckStateRole; result cells carry their explicit text
// colour as Qt::ForegroundRole. Every read takes TableLock for a moment; never call into the
// model while holding that lock.
//
// Workers never touch Qt: a timer on the model's thread pulls the table's change set about 30
// times a second (one short hold of the lock) and applies it in three steps: the shape (a model
// reset when the columns changed or rows went away), the rows (inserts for appended rows, a few
// dataChanged() calls for changed ones) and the view state (column widths and the table's cursor,
// reported through columnWidthsChanged() and cursorMoved()).
#include "core/result_table.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QString>
#include <QTimer>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvo {

class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    ResultTableModel(ResultTable& table, TableLock& lock, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static int tableRow(int viewRow) { return viewRow + 1; }
    static int viewRow(int tableRow) { return tableRow - 1; }

    // Width in pixels of each column as the table last reported it; 0 means hidden.
    const std::vector<int>& columnWidths() const { return widths_; }
    // The table's cursor in view rows (-1 when there is none or it sits on the header row).
    int cursorViewRow() const { return cursorRow_ < 1 ? -1 : viewRow(cursorRow_); }
    int cursorColumn() const { return cursorColumn_; }
    // The user moved the grid's cursor: write it into the table (no cursorMoved() follows).
    bool setCursor(int viewRow, int column);

    // Pulls the change set now instead of waiting for the timer.
    void refreshNow();
    void setRefreshInterval(int milliseconds);

    // Colour numbers are 0x00BBGGRR.
    static QColor toQColor(Colour colour);

    // Notes shown as the tooltip of a row's ID and -IMEI/SN- cells, by identifier (such as
    // "已于 … 在 … 查询过" for identifiers checked before). Replaces the earlier notes.
    void setIdentifierNotes(std::unordered_map<std::string, QString> notes);
    QString identifierNote(const std::string& identifier) const;

Q_SIGNALS:
    void columnWidthsChanged();
    void cursorMoved(int viewRow, int column);

private:
    std::unordered_map<std::string, QString> identifierNotes_;
    struct ColumnInfo {
        QString header;
        bool check = false;
        int width = 0;
        bool operator==(const ColumnInfo&) const = default;
    };
    // What one refresh copies out of the table under the lock; the apply steps work on it alone.
    struct Pulled {
        bool structure = false;        // the table was rebuilt or reloaded since the last pull
        std::vector<int> changedRows;  // table rows
        int rows = 0;                  // view rows
        std::vector<ColumnInfo> columns;
        int cursorRow = -1;
        int cursorColumn = -1;
    };
    struct CachedRow {
        std::vector<QString> texts;
        std::vector<std::optional<Colour>> colours;
        bool checked = false;
    };
    bool isCheckColumn(int column) const;
    const CachedRow& cachedRow(int tableRow) const;
    void forgetRows(const std::vector<int>& tableRows);
    Pulled pullChanges() const;
    // Resets the model when the columns' titles or kinds differ or rows went away; true then
    // (the reset has taken everything over, the rows step has nothing left to do).
    bool applyShape(Pulled& pulled);
    // Same columns: appended rows are inserted, changed rows repainted in few ranges.
    void applyRows(Pulled& pulled);
    // Column widths (told again after a reset) and the cursor.
    void applyViewState(const Pulled& pulled, bool reset);
    static std::vector<int> columnWidthsOf(const std::vector<ColumnInfo>& columns);

    ResultTable& table_;
    TableLock& lock_;
    QTimer timer_;
    int rows_ = 0;  // view rows: the table's rows minus the header row
    std::vector<ColumnInfo> columns_;
    std::vector<int> widths_;
    int cursorRow_ = -1;  // table rows
    int cursorColumn_ = -1;
    mutable std::unordered_map<int, CachedRow> rowCache_;  // by table row; rows the view asked for
};

}  // namespace tarvo
