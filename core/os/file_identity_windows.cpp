// Windows: the volume serial number and the file index of GetFileInformationByHandle.
#include "file_identity.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace tarvo::os {

namespace {

FileIdentity identityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return {};
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.file = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.known = true;
    return identity;
}

}  // namespace

FileIdentity identityOfPath(const std::filesystem::path& path) {
    // No access rights are asked for: this only reads the file's identity, also of a file
    // another program has open or locked.
    const HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const FileIdentity identity = identityOf(file);
    CloseHandle(file);
    return identity;
}

FileIdentity identityOfHandle(std::intptr_t handle) {
    const HANDLE file = reinterpret_cast<HANDLE>(handle);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return {};
    return identityOf(file);
}

}  // namespace tarvo::os
