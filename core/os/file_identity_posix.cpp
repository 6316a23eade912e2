// POSIX: device and inode from stat and fstat.
#include "file_identity.h"

#include <sys/stat.h>

namespace tarvo::os {

namespace {

FileIdentity identityOf(const struct stat& info) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    // Set only after a successful call. Two unknown identities also compare equal, so equality
    // alone does not prove that a file exists.
    identity.known = true;
    return identity;
}

}  // namespace

FileIdentity identityOfPath(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return identityOf(info);
}

FileIdentity identityOfHandle(std::intptr_t handle) {
    struct stat info {};
    // A negative handle, such as the lock's kNoHandle, gives an unknown identity without asking
    // the system.
    if (handle < 0 || ::fstat(static_cast<int>(handle), &info) != 0) return {};
    return identityOf(info);
}

}  // namespace tarvo::os
