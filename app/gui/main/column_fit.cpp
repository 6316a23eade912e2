#include "app/gui/main/column_fit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/qt_text.h"
#include "platform/result_table_model.h"
#include "platform/shared_table.h"

namespace tarvo {

namespace {

// The column's cell texts (rows 1 on); nullopt for a check-box column.
std::optional<std::vector<std::string>> columnTexts(const ResultTable& table, int column) {
    if (table.isCheckColumn(column)) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(std::max(0, table.rowCount() - 1)));
    for (int row = 1; row < table.rowCount(); ++row) texts.push_back(table.cellText(row, column));
    return texts;
}

// The index (0 = table row 1) of the text the font draws widest; -1 when there is none.
int widestText(const std::vector<std::string>& texts, const QFontMetrics& metrics) {
    std::unordered_set<std::string_view> measured;
    int widest = -1;
    int widestWidth = -1;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].empty() || !measured.insert(texts[i]).second) continue;
        const std::string_view head = std::string_view(texts[i]).substr(0, 4 * kMeasuredCharacters);
        const int width = metrics.horizontalAdvance(toQString(head).left(kMeasuredCharacters));
        if (width > widestWidth) {
            widestWidth = width;
            widest = static_cast<int>(i);
        }
    }
    return widest;
}

}  // namespace

void fitResultColumns(QTableView& view, SharedTable& results) {
    // The grid is measured as it stands: it must show what the table holds now.
    results.refreshNow();
    ResultTableModel& model = results.model();
    const QFontMetrics metrics(view.font());
    const int gridLine = view.showGrid() ? 1 : 0;
    std::vector<std::pair<int, int>> widths;
    const std::vector<int> current = model.columnWidths();
    for (int column = 0; column < static_cast<int>(current.size()); ++column) {
        if (current[static_cast<std::size_t>(column)] <= 0) continue;
        const auto texts = results.read([column](const ResultTable& table) { return columnTexts(table, column); });
        if (!texts) continue;
        int width = view.horizontalHeader()->sectionSizeHint(column);
        const int widest = widestText(*texts, metrics);
        if (widest >= 0 && widest < model.rowCount()) {
            // The grid's own size for that cell: text, margins and decorations as drawn.
            width = std::max(width, view.sizeHintForIndex(model.index(widest, column)).width() + gridLine);
        }
        widths.emplace_back(column, std::max(width, 1));
    }
    results.edit([&widths](ResultTable& table) {
        for (const auto& [column, width] : widths) table.setColumnWidth(column, width);
    });
}

}  // namespace tarvo
