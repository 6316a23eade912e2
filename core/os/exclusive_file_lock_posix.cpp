// POSIX: flock on a descriptor opened with close-on-exec, so that a child process never
// inherits (and keeps alive) the lock of a process that has ended.
#include "exclusive_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tarvo::os {

LockResult ExclusiveFileLock::tryLock(const std::filesystem::path& file, std::string* error) {
    release();
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return LockResult::Failed;
    }
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) return LockResult::Busy;
        if (error) *error = std::strerror(code);
        return LockResult::Failed;
    }
    handle_ = fd;
    return LockResult::Locked;
}

bool ExclusiveFileLock::replaceContent(std::string_view text) {
    if (!held()) return false;
    const int fd = static_cast<int>(handle_);
    if (::ftruncate(fd, 0) != 0) return false;
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::pwrite(fd, text.data() + written, text.size() - written, static_cast<off_t>(written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void ExclusiveFileLock::release() {
    if (!held()) return;
    ::close(static_cast<int>(handle_));  // closing the only descriptor drops the flock
    handle_ = kNoHandle;
}

std::uint64_t currentProcessId() { return static_cast<std::uint64_t>(::getpid()); }

}  // namespace tarvo::os
