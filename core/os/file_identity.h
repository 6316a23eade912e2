#pragma once
// Which file a path or an open file is, as the system tells it: the device and inode on POSIX,
// the volume serial number and file index on Windows. Two paths (or a path and an open file)
// are the same file when their identities are equal; a file deleted, renamed away or replaced
// by another under the same name no longer has its identity at that path. One implementation
// per system beside this header: file_identity_posix.cpp and file_identity_windows.cpp.
#include <cstdint>
#include <filesystem>

namespace tarvo::os {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool known = false;  // false: no file at the path (or the system would not say)

    bool operator==(const FileIdentity&) const = default;
};

// The file at `path` now (not following a final symbolic link is not needed: the program makes
// these files itself).
FileIdentity identityOfPath(const std::filesystem::path& path);

// The file behind an open descriptor (POSIX) or HANDLE (Windows), as ExclusiveFileLock keeps it.
FileIdentity identityOfHandle(std::intptr_t handle);

}  // namespace tarvo::os
