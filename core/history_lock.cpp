/*
 * Holds an OS lock on a side file while a HistoryLock lives, and notices when that file or the
 * history is swapped underneath it. Acquiring locks the side file, compares its identity with the
 * file at the path, and only then builds the object, which remembers both identities. Later checks
 * compare these with what the paths show now. A holder that swaps the history itself must announce
 * it through historyReplaced(), or the next check reports a loss.
 */
#include "core/history_lock.h"

#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

#include "core/path_text.h"
#include "os/exclusive_file_lock.h"
#include "os/file_identity.h"

namespace tarvo {

namespace {

constexpr std::size_t kMaxHolderBytes = 200;
constexpr int kLockAttempts = 5;

std::string quotedPath(const std::filesystem::path& path) { return "“" + pathToUtf8(path) + "”"; }

// The holder's words from the lock file: one line, printable, short ("" when unreadable).
std::string readHolder(const std::filesystem::path& lockFile) {
    std::ifstream in(lockFile, std::ios::binary);
    std::string text;
    if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (text.size() > kMaxHolderBytes) text.resize(kMaxHolderBytes);
    std::string line;
    for (const char c : text) {
        if (c == '\n' || c == '\r') break;
        // The cast keeps UTF-8 bytes of 0x80 and above, which are negative where char is signed
        // and would be dropped along with the control characters.
        if (static_cast<unsigned char>(c) >= 0x20) line += c;
    }
    return line;
}

}  // namespace

std::filesystem::path historyLockFile(const std::filesystem::path& historyFile) {
    std::filesystem::path lock = historyFile;
    lock += pathFromUtf8(".lock");
    return lock;
}

std::string HistoryLockRefusal::windowMessage() const {
    if (!busy) {
        return "该服务的历史记录无法锁定（" + error +
               "），为免两个程序同时写入而重复扣费，本窗口只能查看，不能开始查询。请检查历史记录文件夹是否可写，"
               "然后重新选择该服务。";
    }
    // holder stays empty when the lock file could not be read or held no printable text, hence the
    // generic wording.
    const std::string who = holder.empty() ? std::string("另一个程序") : "“" + holder + "”";
    return "该服务的历史记录正在被另一个程序使用（" + who +
           "）。为免重复扣费，本窗口只能查看该服务的记录，不能开始查询，也不会保存。请等那个程序结束（或关闭它）后，"
           "重新选择该服务。";
}

std::string HistoryLockRefusal::editMessage() const {
    if (!busy) {
        return "该服务的历史记录无法锁定（" + error +
               "），本窗口只能查看，不能导入或改动记录（不会保存）。请检查历史记录文件夹是否可写，然后重新选择该服务。";
    }
    return "该服务的历史记录正在被另一个程序使用，本窗口只能查看，不能导入或改动记录（不会保存）。"
           "请等那个程序结束后，重新选择该服务。";
}

// Defined here so that the header needs no os/file_identity.h.
struct HistoryLock::Identities {
    os::FileIdentity lockFile;
    os::FileIdentity history;  // unknown until the file is first seen
};

HistoryLock::HistoryLock(std::filesystem::path historyFile, std::filesystem::path lockFile,
                         std::unique_ptr<os::ExclusiveFileLock> lock)
    : historyFile_(std::move(historyFile)),
      lockFile_(std::move(lockFile)),
      lock_(std::move(lock)),
      identities_(std::make_unique<Identities>()) {
    // Asks the lock object, not the path, which may already lead to another file. lock_ must
    // therefore be non-null and locked.
    identities_->lockFile = lock_->identity();
    identities_->history = os::identityOfPath(historyFile_);
}

std::string HistoryLock::lostReason() {
    std::lock_guard guard(mutex_);
    if (!lost_.empty()) return lost_;
    const os::FileIdentity lockNow = os::identityOfPath(lockFile_);
    // An identity that cannot be read counts as lost too, since nothing then shows that the locked
    // file is still in place.
    if (!lockNow.known || lockNow != identities_->lockFile) {
        lost_ = "历史记录的锁文件" + quotedPath(lockFile_) +
                "在查询期间被删除或替换了，另一个程序可能已在写同一个历史记录";
        return lost_;
    }
    const os::FileIdentity historyNow = os::identityOfPath(historyFile_);
    // While no history has been seen, each check takes whatever it finds as the baseline; from the
    // first known identity on, a difference is a loss.
    if (!identities_->history.known) {
        identities_->history = historyNow;  // the first save has made it (or nothing yet)
    } else if (historyNow != identities_->history) {
        lost_ = "历史记录" + quotedPath(historyFile_) + "在查询期间被删除、移走或替换了，本程序写入的记录已不在该处";
    }
    return lost_;
}

void HistoryLock::historyReplaced() {
    std::lock_guard guard(mutex_);
    // HistoryFile calls this before its rename or removal. If that step fails, the next check
    // adopts the file still at the path.
    identities_->history = {};
}

// Needs the complete types of both unique_ptr members, so it cannot be defaulted in the header.
HistoryLock::~HistoryLock() {
    if (lock_) lock_->replaceContent({});  // still held: nobody reads a stale name afterwards
}

std::unique_ptr<HistoryLock> HistoryLock::acquire(const std::filesystem::path& historyFile, std::string_view program,
                                                  HistoryLockRefusal* refusal) {
    return acquireAttempt(historyFile, program, refusal, 1);
}

std::unique_ptr<HistoryLock> HistoryLock::acquireAttempt(const std::filesystem::path& historyFile,
                                                         std::string_view program, HistoryLockRefusal* refusal,
                                                         int attempt) {
    HistoryLockRefusal ignored;
    HistoryLockRefusal& why = refusal ? *refusal : ignored;
    // Cleared on each attempt, so a retry does not inherit an earlier reason.
    why = {};
    std::error_code ec;
    // Passing ec keeps this from throwing; the outcome is decided by tryLock below.
    std::filesystem::create_directories(historyFile.parent_path(), ec);
    const std::filesystem::path lockFile = historyLockFile(historyFile);
    auto lock = std::make_unique<os::ExclusiveFileLock>();
    switch (lock->tryLock(lockFile, &why.error)) {
    case os::LockResult::Locked: break;
    case os::LockResult::Busy:
        why.busy = true;
        why.holder = readHolder(lockFile);
        return nullptr;
    case os::LockResult::Failed: return nullptr;
    }
    // Between the open and the lock another program may have deleted the file or moved another
    // onto its name: the lock is only good when the locked file is still the one at the path.
    if (lock->identity() != os::identityOfPath(lockFile)) {
        // Attempts 1 to 4 start over on a mismatch; the fifth gives up with busy still false, so
        // the operator sees the error text.
        if (attempt < kLockAttempts) return acquireAttempt(historyFile, program, refusal, attempt + 1);
        why.error = "锁文件不断被删除或替换";
        return nullptr;
    }
    // Written only after the identity check, so the name lands in the file that a refused program
    // will read.
    lock->replaceContent(std::string(program) + "（进程号 " + std::to_string(os::currentProcessId()) + "）\n");
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<HistoryLock>(new HistoryLock(historyFile, lockFile, std::move(lock)));
}

}  // namespace tarvo
