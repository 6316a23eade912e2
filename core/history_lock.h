#pragma once
// One writer per service history, across processes: whoever writes "<id>.egd" holds an OS file
// lock on "<id>.egd.lock" beside it (the window while the service is open in it, tarvo-cli while
// it runs a batch). The system drops the lock when the holder ends, also when it is killed, so a
// lock never outlives its process and never needs clearing by hand. The holder writes its name and
// process id into the lock file, so that a refused writer can say who holds it. Readers (export,
// labels) take no lock: they open the history read-only.
#include <filesystem>
#include <memory>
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

private:
    HistoryLock(std::filesystem::path lockFile, std::unique_ptr<os::ExclusiveFileLock> lock);

    std::filesystem::path lockFile_;
    std::unique_ptr<os::ExclusiveFileLock> lock_;
};

// "<historyFile>.lock".
std::filesystem::path historyLockFile(const std::filesystem::path& historyFile);

}  // namespace tarvo
