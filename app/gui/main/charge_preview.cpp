/*
 * Counts what a batch would submit and pay twice, words the warning about it, and saves rows to
 * the archive before they are cleared. The counting and the choice of rows only read the table,
 * from row 1 on, below the heading. The archiving step compares the given rows with what the
 * archive holds, appends what is new and commits.
 */
#include "app/gui/main/charge_preview.h"

#include <ctime>
#include <map>
#include <set>
#include <utility>

#include "archive/result_archive.h"
#include "core/table_layout.h"
#include "engine/archive_history.h"
#include "engine/resume_rule.h"

namespace tarvo {

namespace {

struct Counts {
    int submitted = 0;  // rows the batch submits
    int ordered = 0;    // rows that already hold an order (polled again, finished or kept)
};

}  // namespace

ChargePreview previewCharge(const ResultTable& table, bool clearChecked) {
    ChargePreview preview;
    std::map<std::string, Counts> byIdentifier;
    for (int row = 1; row < table.rowCount(); ++row) {
        const bool cleared = clearChecked && table.isChecked(row);
        const std::string reference = cleared ? std::string() : table.cellText(row, col::kReference);
        // With clearChecked, a checked row is judged as if already cleared, so it counts as a
        // submission whatever order it still shows.
        const ResumeStep step = cleared ? ResumeStep::Submit : resumeStep(reference, table.cellText(row, col::kStatus));
        const std::string identifier = table.cellText(row, col::kIdentifier);
        if (step == ResumeStep::Submit) ++preview.submitRows;
        if (identifier.empty()) continue;  // an order-number row: polled, never submitted
        Counts& counts = byIdentifier[identifier];
        if (step == ResumeStep::Submit) {
            ++counts.submitted;
        } else if (!reference.empty() && !provesNoCharge(reference)) {
            // A reference that proves no charge is left out, since submitting its identifier in
            // another row pays for it just once.
            ++counts.ordered;
        }
    }
    for (const auto& [identifier, counts] : byIdentifier) {
        // Orders without a new submission cost nothing more, and a single submission with no order
        // is the normal case, so neither is a repeat.
        if (counts.submitted == 0 || counts.submitted + counts.ordered < 2) continue;
        ++preview.duplicateIdentifiers;
        // With an order already held, each submission is extra; otherwise the first one is the
        // payment that is due. Three submitted rows and no order give 2 extra payments, and two
        // submitted rows beside one order also give 2.
        preview.extraPayments += counts.ordered > 0 ? counts.submitted : counts.submitted - 1;
    }
    return preview;
}

std::vector<int> rowsToClear(const ResultTable& table) {
    std::vector<int> rows;
    for (int row = 1; row < table.rowCount(); ++row) {
        if (!table.isChecked(row)) continue;
        if (!table.cellText(row, col::kReference).empty() || !table.cellText(row, col::kStatus).empty()) {
            rows.push_back(row);
        }
    }
    return rows;
}

std::string duplicateChargeLine(const ChargePreview& preview, Money price) {
    if (preview.duplicateIdentifiers == 0) return {};
    return "注意：有 " + std::to_string(preview.duplicateIdentifiers) + " 个串号在表中出现不止一次，会被重复扣费（多付 " +
           std::to_string(preview.extraPayments) + " 条，共 " + (price * preview.extraPayments).text() +
           "）。不想重复付费请先删除重复的行。";
}

bool archiveBeforeClearing(const ResultTable& table, const std::vector<int>& rows, ResultArchive& archive,
                           const std::string& serviceId, Money price) {
    if (!archive.isOpen()) return false;
    std::vector<std::string> identifiers;
    for (int row : rows) identifiers.push_back(table.cellText(row, col::kIdentifier));
    // What the archive holds already: (identifier, reference) with and without a final answer.
    std::set<std::pair<std::string, std::string>> ordered;
    std::set<std::pair<std::string, std::string>> answered;
    for (const ArchivedResult& entry : archive.find(identifiers)) {
        ordered.emplace(entry.identifier, entry.reference);
        // An entry still marked 查询中 counts as an order but not as an answer, which lets a later
        // final status for the same reference be added.
        if (entry.status != "查询中") answered.emplace(entry.identifier, entry.reference);
    }
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    bool appended = false;
    for (int row : rows) {
        const std::string identifier = table.cellText(row, col::kIdentifier);
        const std::string reference = table.cellText(row, col::kReference);
        const std::string status = table.cellText(row, col::kStatus);
        const std::string result = archivedResultText(table, row);
        // An outcome text in 单号 (a refusal, "may be charged") is kept as the entry's result.
        const bool isOrder = !reference.empty() && resumeStep(reference, "") == ResumeStep::Poll;
        ArchivedResult entry;
        entry.identifier = identifier;
        entry.serviceId = serviceId;
        entry.time = now;
        if (isOrder) {
            entry.reference = reference;
            entry.price = price;
            const bool final = !status.empty() && status != "查询中";
            // An order the archive knows as 查询中 and the table shows as finished passes here,
            // because only answered is tested. An unfinished one is appended below only when the
            // pair is wholly unknown.
            if (final && answered.count({identifier, reference}) == 0) {
                entry.status = status;
                entry.result = result;
                archive.appendResult(entry);
                appended = true;
            } else if (!final && ordered.count({identifier, reference}) == 0) {
                entry.status = "查询中";
                archive.appendOrder(entry);
                appended = true;
            }
        } else if (!reference.empty() || !status.empty()) {
            if (answered.count({identifier, std::string()}) != 0) continue;
            entry.status = status.empty() ? std::string(kArchiveSubmitRefused) : status;
            // These rows hold no order to poll, so the entry's reference stays empty and the
            // cell's text goes into the result instead.
            entry.result = result.empty() ? reference : reference + "\n" + result;
            archive.appendResult(entry);
            appended = true;
        }
    }
    // With nothing new to add there is nothing to commit, and the rows count as kept.
    return !appended || archive.flush();
}

}  // namespace tarvo
