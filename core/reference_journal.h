#pragma once
// Where a query job writes what it learns about a submission the moment it learns it, so that a
// killed process never makes the next batch submit (and pay for) an identifier twice: a reference
// number as soon as the service returns it, and a "may be charged" mark while a submission is on
// its way (a batch killed right then finds the mark instead of an empty 单号).
#include <memory>
#include <string>
#include <string_view>

#include "core/result_table.h"

namespace tarvo {

// A journal entry on its way to the file (ReferenceJournal::journalSoon). wait() returns once the
// commit that holds it has ended, true when it was committed; the destructor waits as well.
class PendingJournal {
public:
    virtual ~PendingJournal() = default;
    virtual bool wait() = 0;
};

class ReferenceJournal {
public:
    virtual ~ReferenceJournal() = default;
    // Stores 单号 and 状态 of the record in `row` (which must hold `identifier`). Thread-safe.
    // False when they could not be stored.
    virtual bool journal(int row, std::string_view identifier, std::string_view reference,
                         std::string_view status) = 0;
    // Why the last journal() of this thread's record failed, in words for the operator ("磁盘已满
    // （…）"); "" when unknown.
    virtual std::string journalFailure() const { return {}; }
    bool recordReference(int row, std::string_view identifier, std::string_view referenceId) {
        return journal(row, identifier, referenceId, status::kPolling);
    }

    // journal(), returning before the commit: the entry goes with the next commit someone makes
    // (at the latest the caller's own wait()). The caller writes nothing more to the row in the
    // table until wait() has returned, so no save in between can store newer cells that the
    // entry would then overwrite. The default journals at once.
    virtual std::unique_ptr<PendingJournal> journalSoon(int row, std::string_view identifier,
                                                        std::string_view reference, std::string_view status);
    std::unique_ptr<PendingJournal> recordReferenceSoon(int row, std::string_view identifier,
                                                        std::string_view referenceId) {
        return journalSoon(row, identifier, referenceId, status::kPolling);
    }
};

}  // namespace tarvo
