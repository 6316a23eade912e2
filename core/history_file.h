#pragma once
// The one owner of a service's history file, for the window and tarvo-cli alike: it loads,
// saves and journals through a HistoryStore, sets a file aside that is not ours or is damaged,
// and words every failure for the operator. Nothing here loses a stored result silently:
//
// - A file that is not a history database of ours (or one whose content is damaged) is moved
//   aside under a name no earlier set-aside uses ("<file>.unreadable", "<file>.unreadable-2", …)
//   and a new file is started. Only such files are moved: a busy or read-only file stays where
//   it is and the save fails with a message.
// - A damaged file is salvaged: every record that still reads is loaded (row by row, see
//   core/history_rows.h), the file is set aside whole (the damaged rows are still in it), the
//   loaded records are written into a new file at once, and the operator is told how many
//   records were kept and how many lost. A kept record keeps its reference number, so it is
//   polled again, never paid for again.
// - Reference numbers keep being journalled after a set-aside: they go into the new file.
//
// Thread-safe: jobs journal from worker threads while the owner saves. Journal calls that arrive
// while a commit is under way wait for it and then share the next one: each still returns only
// once its own record is committed, but many workers pay for one commit between them.
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/history_lock.h"
#include "core/history_store.h"
#include "core/reference_journal.h"
#include "core/result_table.h"

namespace tarvo {

struct HistoryLoad {
    bool loaded = false;             // the table now holds the file's rows
    int keptRows = 0;                // records loaded
    int unreadableRows = 0;          // records left out because they could not be read
    int partialRows = 0;             // records loaded with their cells up to 单号 only
    bool tailLost = false;           // damage hid the end of the file: more records may be lost
    std::filesystem::path setAside;  // where the old file went ("" = it was not moved)
    bool salvaged = false;           // the loaded records were written into a new file at once
    std::string problem;             // why the file could not be used ("" when it could)

    // A sentence for the operator about what happened to the file ("" when nothing needs saying).
    std::string message(const std::filesystem::path& file) const;
};

class HistoryFile : public ReferenceJournal {
public:
    explicit HistoryFile(std::filesystem::path file);
    ~HistoryFile() override;
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // The one-writer lock this file is written under (kept by the caller, outliving this
    // object). Before every save and journal commit the lock is asked whether it still guards
    // the file at its path; when it does not, nothing is written (see HistoryLock::lostReason).
    void guardWith(HistoryLock* lock);

    // Loads the file over the table (under `lock`). A missing file leaves the table alone.
    HistoryLoad load(ResultTable& table, TableLock& lock);

    // Saves the table: the rows changed since the last save are copied under `lock` and written
    // outside it, so jobs may keep running. A file found not to be ours is set aside first and
    // the whole table written to a new one. False when nothing could be written; failure() says why.
    bool save(const ResultTable& table, TableLock& lock);

    // Moves the current file aside as "<file>.previous" (or "-2", …; nothing is deleted) so that
    // the next save starts a new one. *movedTo: where it went, "" when there was no file. False
    // (with failure()) when it could not be moved.
    bool setAside(std::filesystem::path* movedTo);

    // Deletes the file and its journal side files ("清空").
    bool remove();

    bool journal(int row, std::string_view identifier, std::string_view reference, std::string_view status) override;
    std::string journalFailure() const override;
    std::unique_ptr<PendingJournal> journalSoon(int row, std::string_view identifier, std::string_view reference,
                                                std::string_view status) override;

    // The last failure as a sentence naming the file and the reason ("" after a good save).
    std::string failure() const;

private:
    bool moveAside(const std::string& suffix, std::filesystem::path* movedTo);  // with mutex_ held
    void reopen();

    // With mutex_ held: "" while the guarding lock still holds the file, else why not.
    std::string lostGuard();

    std::filesystem::path file_;
    HistoryLock* guard_ = nullptr;
    mutable std::mutex mutex_;
    std::unique_ptr<HistoryStore> store_;
    std::string failure_;
    std::string journalFailure_;  // why the last journal() failed

    // Journal calls waiting for the next commit; one caller at a time commits all of them.
    struct QueuedJournal;
    // Commits what is queued and wakes its callers (queueMutex_ held, committing_ set).
    void commitQueued(std::unique_lock<std::mutex>& queue);
    bool waitCommitted(QueuedJournal& mine, std::unique_lock<std::mutex>& queue);  // queueMutex_ held
    std::mutex queueMutex_;
    std::vector<QueuedJournal*> queued_;
    bool committing_ = false;  // a caller is committing, or has been handed the next commit
};

// The first free name of "<file><suffix>", "<file><suffix>-2", … (the side files "-wal" and
// "-shm" of each candidate included in the check).
std::filesystem::path freeSetAsideName(const std::filesystem::path& file, const std::string& suffix);

}  // namespace tarvo
