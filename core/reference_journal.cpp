#include "core/reference_journal.h"

namespace tarvo {

namespace {

// An entry journalled at once: its outcome is known before anyone waits.
class CommittedJournal : public PendingJournal {
public:
    explicit CommittedJournal(bool committed) : committed_(committed) {}
    bool wait() override { return committed_; }

private:
    bool committed_;
};

}  // namespace

std::unique_ptr<PendingJournal> ReferenceJournal::journalSoon(int row, std::string_view identifier,
                                                              std::string_view reference, std::string_view status) {
    return std::make_unique<CommittedJournal>(journal(row, identifier, reference, status));
}

}  // namespace tarvo
