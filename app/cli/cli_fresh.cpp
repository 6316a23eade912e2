/*
 * Carries records from an earlier table into a new one. The constructor takes a snapshot of the
 * earlier table and indexes the rows whose reference cell is neither empty nor proof that nothing
 * was charged. append then adds one row per call and fills it from the matching earlier row, if
 * there is one.
 */
#include "app/cli/cli_fresh.h"

#include "core/table_layout.h"
#include "engine/resume_rule.h"

namespace tarvo::cli {

EarlierRecords::EarlierRecords(const ResultTable& table, bool sameColumns)
    : earlier_(table.snapshot()), sameColumns_(sameColumns) {
    for (int r = 1; r < table.rowCount(); ++r) {
        const std::string reference = table.cellText(r, col::kReference);
        if (reference.empty() || provesNoCharge(reference)) continue;
        // emplace keeps the first row when an identifier occurs twice.
        rows_.emplace(table.cellText(r, col::kIdentifier), r);
    }
}

bool EarlierRecords::append(ResultTable& table, const std::string& identifier) const {
    // The row is added before the lookup, so a false result still leaves a new record in the
    // table.
    const int row = appendRecord(table, identifier);
    const auto found = rows_.find(identifier);
    if (found == rows_.end()) return false;
    const std::vector<std::string>& texts = earlier_.texts[static_cast<std::size_t>(found->second)];
    const std::vector<std::optional<Colour>>& colours = earlier_.colours[static_cast<std::size_t>(found->second)];
    // With other columns the copy stops at the status column.
    const int last = sameColumns_ ? table.columnCount() - 1 : col::kStatus;
    for (int c = col::kReference; c <= last && c < static_cast<int>(texts.size()); ++c) {
        table.setCellText(row, c, texts[static_cast<std::size_t>(c)]);
        if (c < static_cast<int>(colours.size()) && colours[static_cast<std::size_t>(c)]) {
            table.setTextColour(row, c, *colours[static_cast<std::size_t>(c)]);
        }
    }
    // Without its result columns a finished record is polled again (free) for its result.
    if (!sameColumns_ && table.cellText(row, col::kStatus) == status::kDone) table.setCellText(row, col::kStatus, "");
    return true;
}

}  // namespace tarvo::cli
