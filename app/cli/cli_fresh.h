#pragma once
// run --fresh: a new table for the input, the old history kept aside, and still nothing paid
// for twice. An identifier whose earlier record may have cost credit (a reference number, a
// result, a "may be charged" mark or any outcome that does not prove no charge) takes that
// record over into the new table: it is polled again or left as it was, never submitted again.
// Only --pay-again makes every identifier a new record.
#include <map>
#include <string>

#include "core/result_table.h"

namespace tarvo::cli {

class EarlierRecords {
public:
    // Remembers the records of `table` (the history as loaded) that may have cost credit.
    // sameColumns: the new table has the same columns, so results and colours come along;
    // otherwise only 单号 does (and a finished record is polled again for its result).
    EarlierRecords(const ResultTable& table, bool sameColumns);

    // Appends the record of `identifier` to `table`: the earlier one when there is one, else a
    // new record. True when the earlier one was taken over.
    bool append(ResultTable& table, const std::string& identifier) const;

private:
    ResultTable::Snapshot earlier_;
    std::map<std::string, int> rows_;  // identifier -> row of earlier_
    bool sameColumns_;
};

}  // namespace tarvo::cli
