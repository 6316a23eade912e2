/*
 * Marks rows whose identifier has a finished result in the archive and, after an import, offers to
 * delete those checked recently with the selected service. One helper does the lookup for both
 * entry points: it copies the identifiers out of the table, asks the archive, then colours
 * matching rows and passes the notes to the grid's model. It leaves its row count in marked_,
 * which the import reads to decide whether to ask.
 */
#include "app/gui/main/checked_before_marks.h"

#include <set>

#include "archive/archive_time.h"
#include "archive/checked_before.h"
#include "archive/result_archive.h"
#include "core/leading_number.h"
#include "platform/message_boxes.h"
#include "platform/qt_text.h"
#include "platform/result_table_model.h"

namespace tarvo {

CheckedBeforeMarks::CheckedBeforeMarks(SharedTable& results, const ServiceChoice& choice, const ResultArchive& archive,
                                       QWidget& window)
    : QObject(&window), results_(results), choice_(choice), archive_(archive), window_(window) {}

std::vector<std::string> CheckedBeforeMarks::markRows(int first, int last) {
    std::vector<std::string> identifiers;
    results_.read([&](const ResultTable& table) {
        for (int row = std::max(1, first); row < std::min(last, table.rowCount()); ++row) {
            identifiers.push_back(table.cellText(row, col::kIdentifier));
        }
    });
    const auto latest = archive_.latestFinished(identifiers);
    marked_ = 0;
    if (latest.empty()) return identifiers;
    results_.edit([&](ResultTable& table) {
        for (int row = std::max(1, first); row < std::min(last, table.rowCount()); ++row) {
            // The cell is read again because the table was released during the archive lookup;
            // matching by identifier rather than by remembered position keeps the colour on the
            // right row.
            if (latest.count(table.cellText(row, col::kIdentifier))) {
                table.setTextColour(row, col::kId, kCheckedBeforeColour);
                ++marked_;
            }
        }
    });
    // Notes add up over successive imports, so earlier rows keep theirs; markAll empties them
    // first.
    for (const auto& [identifier, entry] : latest) notes_[identifier] = toQString(checkedBeforeText(entry));
    results_.model().setIdentifierNotes(notes_);
    return identifiers;
}

void CheckedBeforeMarks::markAll() {
    notes_.clear();
    results_.model().setIdentifierNotes({});
    const int rows = results_.read([](const ResultTable& table) { return table.rowCount(); });
    markRows(1, rows);
}

void CheckedBeforeMarks::imported(int appended) {
    if (appended <= 0) return;
    const int rows = results_.read([](const ResultTable& table) { return table.rowCount(); });
    // The new rows are the last ones: with 11 rows in the table, heading included, and 4 appended,
    // this looks up rows 7 to 10.
    const std::vector<std::string> identifiers = markRows(rows - appended, rows);
    if (marked_ == 0) return;
    MessageBoxes::information(&window_,
                              QStringLiteral("导入 %1 个，其中 %2 个以前查过（ID 标为橙色；右键“查看以前的结果”可查看）。")
                                  .arg(appended)
                                  .arg(marked_),
                              QStringLiteral("提示"), MessageBoxes::Icon::Information);
    const std::string& serviceId = choice_.selected.id;
    const std::size_t sameService = archive_.latestFinished(identifiers, serviceId).size();
    if (serviceId.empty() || sameService == 0) return;
    const std::optional<QString> days = MessageBoxes::input(
        &window_,
        QStringLiteral("其中 %1 个以前用本服务查过。\r\n要去掉多少天内用本服务查过的？（输入天数；取消则全部保留）")
            .arg(sameService),
        QStringLiteral("询问："), QString::number(kSkipCheckedDaysSuggested));
    if (!days) return;
    // A negative answer counts as 0 days.
    const std::set<std::string> recent =
        checkedWithin(archive_, identifiers, serviceId, std::max(0, leadingInt(toUtf8(*days))), archiveNow());
    int removed = 0;
    results_.edit([&](ResultTable& table) {
        // Going upwards from the bottom, a deletion moves only rows already visited, so none is
        // skipped.
        for (int row = table.rowCount() - 1; row >= std::max(1, rows - appended); --row) {
            if (recent.count(table.cellText(row, col::kIdentifier)) && table.deleteRow(row)) ++removed;
        }
    });
    MessageBoxes::information(&window_, QStringLiteral("已去掉 %1 个。").arg(removed), QStringLiteral("提示"),
                              MessageBoxes::Icon::Information);
}

}  // namespace tarvo
