#pragma once
// What a batch about to start would pay for, counted on the table as the batch would find it:
// the records it submits and the identifiers among them that would be paid more than once
// (the same identifier in two rows that are both submitted, or submitted while another row of
// it already holds an order). "重新查询" counts the checked rows as already cleared.
// Also the archive check before "重新查询" clears rows: every reference number and result it
// clears is kept in the results archive first.
#include <string>
#include <vector>

#include "core/money.h"
#include "core/result_table.h"

namespace tarvo {

class ResultArchive;

struct ChargePreview {
    int submitRows = 0;            // records the batch submits (each one paid)
    int duplicateIdentifiers = 0;  // identifiers that would be paid more than once
    int extraPayments = 0;         // payments beyond one per identifier
};

// clearChecked: count the checked rows as "重新查询" leaves them (单号 and 状态 empty).
ChargePreview previewCharge(const ResultTable& table, bool clearChecked);

// The checked rows that "重新查询" would change (a 单号 or a 状态 to clear).
std::vector<int> rowsToClear(const ResultTable& table);

// The line of a charge question that names the repeats ("" when there are none).
std::string duplicateChargeLine(const ChargePreview& preview, Money price);

// Puts into the archive every reference number and result of `rows` that it does not hold yet
// (as an order of the service, or as its result), then commits. False when the archive could
// not take them (it is not open, or the commit failed): nothing must be cleared then.
bool archiveBeforeClearing(const ResultTable& table, const std::vector<int>& rows, ResultArchive& archive,
                           const std::string& serviceId, Money price);

}  // namespace tarvo
