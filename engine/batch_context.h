#pragma once
// What a query job gets from the batch it runs in, when it is made: the frozen settings, the
// batch's stop signal (waits between polls and retries end at once when it is raised), where the
// cursor-follow requests go, the journal of reference numbers, the ledger of orders and results,
// and how a job ends the whole batch early (halt: no record is taken any more, the stop signal is
// raised, and the batch ends with the given message).
#include <functional>
#include <string>

#include "core/reference_journal.h"
#include "engine/batch_ledger.h"
#include "engine/batch_settings.h"
#include "engine/pumping_sleep.h"

namespace tarvo {

struct BatchContext {
    const BatchSettings& settings;
    const StopSignal& stop;
    std::function<void(int row)> followCursor;  // empty: the cursor moves in the table only
    ReferenceJournal* journal = nullptr;        // null: reference numbers are kept in the table only
    std::function<void(const std::string& message)> halt;  // empty: the job cannot end the batch
    BatchLedger* ledger = nullptr;              // null: orders and results are not counted or archived
};

}  // namespace tarvo
