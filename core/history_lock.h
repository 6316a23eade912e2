#pragma once
// One writer per service history, across processes: whoever writes "<id>.egd" holds an OS file
// lock on "<id>.egd.lock" beside it (the window while the service is open in it, tarvo-cli while
// it runs a batch). The system drops the lock when the holder ends, also when it is killed, so a
// lock never outlives its process and never needs clearing by hand. The holder writes its name and
// process id into the lock file, so that a refused writer can say who holds it. Readers (export,
// labels) take no lock: they open the history read-only.
//
// The lock belongs to a file, not to a name: when the lock file is deleted, or another file is
// moved onto its name, a second program can lock the new file and write the same history. So
// the holder checks, before each write, that the lock file at its path is still the one it
// locked and that the history file at its path is still the one it writes (lostReason); when
// either is not, nothing more is written or submitted.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tarvo {

namespace os {
class ExclusiveFileLock;
}

// Why a history could not be locked.
struct HistoryLockRefusal {
    bool busy = false;   // another program holds it (holder names it, "" when it could not be read)
    std::string holder;  // the holder's own words, such as "tarvo-cli run（进程号 4242）"
    std::string error;   // the system's reason when the lock file itself failed (busy = false)

    // A sentence for the operator of the window: who holds the history and what to do.
    std::string windowMessage() const;
    // A short sentence for a refused import or change of the table: nothing of it would be saved.
    std::string editMessage() const;
};

class HistoryLock {
public:
    ~HistoryLock();
    HistoryLock(const HistoryLock&) = delete;
    HistoryLock& operator=(const HistoryLock&) = delete;

    // Takes the lock of `historyFile` (the lock file is created beside it, its folder too) and
    // writes "<program>（进程号 <pid>）" into it. Null when refused; *refusal says why.
    static std::unique_ptr<HistoryLock> acquire(const std::filesystem::path& historyFile, std::string_view program,
                                                HistoryLockRefusal* refusal);

    const std::filesystem::path& lockFile() const { return lockFile_; }

    // "" while the lock still guards the history at its path: the lock file at its path is the
    // file locked, and the history file is the one seen at the first check after it came to be
    // (a missing history is fine until it has been seen). Otherwise a sentence for the operator:
    // which file went and that nothing more is submitted. Once lost, always lost.
    std::string lostReason();
    // The holder itself replaced or removed the history file (set aside, salvaged, 清空): the
    // next check learns the new file.
    void historyReplaced();

private:
    static std::unique_ptr<HistoryLock> acquireAttempt(const std::filesystem::path& historyFile,
                                                       std::string_view program, HistoryLockRefusal* refusal,
                                                       int attempt);
    HistoryLock(std::filesystem::path historyFile, std::filesystem::path lockFile,
                std::unique_ptr<os::ExclusiveFileLock> lock);

    std::filesystem::path historyFile_;
    std::filesystem::path lockFile_;
    std::unique_ptr<os::ExclusiveFileLock> lock_;
    struct Identities;  // of the lock file locked and of the history file seen
    std::unique_ptr<Identities> identities_;
    std::mutex mutex_;
    std::string lost_;
};

// "<historyFile>.lock".
std::filesystem::path historyLockFile(const std::filesystem::path& historyFile);

}  // namespace tarvo
