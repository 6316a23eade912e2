#pragma once
// The operating system's part of the history's one-writer lock: an exclusive, non-blocking lock
// on a small file, held until release() or the end of the process (the system drops it when the
// process dies, however it dies). One implementation per system beside this header:
// exclusive_file_lock_posix.cpp (flock) and exclusive_file_lock_windows.cpp (LockFileEx).
//
// The lock belongs to the open file, not to the process: a second ExclusiveFileLock on the same
// file is refused also inside the same process. Other processes can still open and read the
// file (it names the holder).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "file_identity.h"

namespace tarvo::os {

enum class LockResult {
    Locked,   // this object now holds the lock
    Busy,     // another holder has it
    Failed,   // the file could not be opened or locked (see the error text)
};

class ExclusiveFileLock {
public:
    ExclusiveFileLock() = default;
    ~ExclusiveFileLock() { release(); }
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

    // Opens (creating it when missing) and locks `file` without waiting.
    LockResult tryLock(const std::filesystem::path& file, std::string* error);
    // Replaces the file's content while the lock is held.
    bool replaceContent(std::string_view text);
    // Unlocks and closes the file (which stays where it is). Safe to call twice.
    void release();
    bool held() const { return handle_ != kNoHandle; }
    // The file that is locked (unknown when none is held).
    FileIdentity identity() const { return held() ? identityOfHandle(handle_) : FileIdentity{}; }

private:
    static constexpr std::intptr_t kNoHandle = -1;
    std::intptr_t handle_ = kNoHandle;  // a file descriptor, or a Windows HANDLE
};

// This process's id, as the system shows it.
std::uint64_t currentProcessId();

}  // namespace tarvo::os
