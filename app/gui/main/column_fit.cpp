/*
 * Finds the widest text of each visible column, check-box columns aside, in short timer slices,
 * then sets the widths in one edit of the table. begin() records the columns and the table's
 * structure version, step() advances column_ and nextRow_ through the rows, and complete() turns
 * the results into widths and calls back. The position lives in the members, so a slice can stop
 * between chunks and the next one carries on.
 */
#include "app/gui/main/column_fit.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <string_view>

#include "platform/qt_text.h"
#include "platform/result_table_model.h"
#include "platform/shared_table.h"

namespace tarvo {

namespace {

constexpr double kSliceMs = 4.0;
constexpr int kChunkRows = 256;  // rows copied per hold of the lock

}  // namespace

ColumnFit::ColumnFit(QTableView& view, SharedTable& results, QObject* parent)
    : QObject(parent), view_(view), results_(results), timer_(new QTimer(this)) {
    timer_->setInterval(0);
    connect(timer_, &QTimer::timeout, this, [this] {
        if (step(kSliceMs)) complete();
    });
}

ColumnFit::~ColumnFit() = default;

void ColumnFit::start(std::function<void()> done) {
    done_ = std::move(done);
    begin();
    timer_->start();
}

bool ColumnFit::running() const { return timer_->isActive(); }

void ColumnFit::finishNow() {
    if (!running()) return;
    while (!step(1000.0)) {
    }
    complete();
}

void ColumnFit::begin() {
    // The grid is measured as it stands: it must show what the table holds now.
    results_.refreshNow();
    const std::vector<int> widths = results_.model().columnWidths();
    columns_.clear();
    results_.read([&](const ResultTable& table) {
        structure_ = table.structureVersion();
        for (int column = 0; column < static_cast<int>(widths.size()); ++column) {
            // Width 0 marks a hidden column; leaving it out keeps complete() from giving it a
            // width.
            if (widths[static_cast<std::size_t>(column)] > 0 && !table.isCheckColumn(column)) {
                columns_.push_back({column, -1, -1});
            }
        }
    });
    column_ = 0;
    nextRow_ = 1;
    measured_.clear();
}

bool ColumnFit::step(double budgetMs) {
    QElapsedTimer clock;
    clock.start();
    const QFontMetrics metrics(view_.font());
    std::vector<std::string> texts;
    while (column_ < columns_.size()) {
        // Tested before a chunk, not within it, so a slice can run over by the chunk it has begun.
        if (static_cast<double>(clock.nsecsElapsed()) / 1e6 >= budgetMs) return false;
        Column& column = columns_[column_];
        const int first = nextRow_;
        bool reshaped = false;
        texts.clear();
        results_.read([&](const ResultTable& table) {
            if (table.structureVersion() != structure_) {
                reshaped = true;
                return;
            }
            const int end = std::min(table.rowCount(), first + kChunkRows);
            for (int row = first; row < end; ++row) texts.push_back(table.cellText(row, column.index));
        });
        if (reshaped) {
            begin();
            continue;
        }
        for (std::size_t i = 0; i < texts.size(); ++i) {
            std::string& text = texts[i];
            if (text.empty()) continue;
            // In UTF-8, 8000 bytes hold at least 2000 characters, so the cut does not alter what
            // is measured, and it bounds the copies kept in measured_.
            if (text.size() > 4 * static_cast<std::size_t>(kMeasuredCharacters)) text.resize(4 * kMeasuredCharacters);
            if (!measured_.insert(text).second) continue;
            const int width = metrics.horizontalAdvance(toQString(text).left(kMeasuredCharacters));
            if (width > column.widestWidth) {
                column.widestWidth = width;
                // Model rows are one less than table rows: with first = 257 and i = 3 the text is
                // in table row 260, model row 259.
                column.widestRow = first - 1 + static_cast<int>(i);
            }
        }
        nextRow_ = first + static_cast<int>(texts.size());
        // A column whose row count is an exact multiple of 256 takes one more, empty read: 512
        // data rows are read from 1, 257 and 513.
        if (texts.size() < static_cast<std::size_t>(kChunkRows)) {  // the column's last rows
            ++column_;
            nextRow_ = 1;
            measured_.clear();
        }
    }
    return true;
}

void ColumnFit::complete() {
    timer_->stop();
    measured_.clear();
    ResultTableModel& model = results_.model();
    const int gridLine = view_.showGrid() ? 1 : 0;
    std::vector<std::pair<int, int>> widths;
    for (const Column& column : columns_) {
        int width = view_.horizontalHeader()->sectionSizeHint(column.index);
        if (column.widestRow >= 0 && column.widestRow < model.rowCount()) {
            // The grid's own size for that cell: text, margins and decorations as drawn.
            width = std::max(width, view_.sizeHintForIndex(model.index(column.widestRow, column.index)).width() + gridLine);
        }
        // At least 1, because 0 would hide the column.
        widths.emplace_back(column.index, std::max(width, 1));
    }
    columns_.clear();
    results_.edit([&widths](ResultTable& table) {
        for (const auto& [column, width] : widths) table.setColumnWidth(column, width);
    });
    if (done_) {
        // Moved out and cleared before the call, so that a callback which starts another fit does
        // not have its new callback wiped.
        const std::function<void()> done = std::move(done_);
        done_ = nullptr;
        done();
    }
}

}  // namespace tarvo
