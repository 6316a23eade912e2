// Windows: LockFileEx on a handle opened for shared reading and writing. The locked byte lies far
// beyond the content, so other processes can still read the holder's name (Windows byte-range
// locks also stop reads of the range they cover).
#include "exclusive_file_lock.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <string>

namespace tarvo::os {

namespace {

constexpr DWORD kLockOffsetHigh = 0x40000000;  // byte 2^62: never part of the content

// Turns a Windows error code into UTF-8 text without the trailing line break, or into "Windows
// error <code>" when the system has no text for it.
std::string systemMessage(DWORD code) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function allocates the text itself and stores its address in
    // buffer, hence the cast of a pointer to a pointer. LocalFree below gives that memory back.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        // The first call only measures. The length passed excludes the terminating null, so none
        // ends up in text.
        const int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        if (size > 0) WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr, nullptr);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    }
    if (buffer) LocalFree(buffer);
    return text.empty() ? "Windows error " + std::to_string(code) : text;
}

HANDLE asHandle(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

LockResult ExclusiveFileLock::tryLock(const std::filesystem::path& file, std::string* error) {
    // A lock already held is given up first, so after Busy or Failed this object holds nothing.
    release();
    // Not inherited by child processes (no security attributes asking for it).
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        if (error) *error = systemMessage(GetLastError());
        return LockResult::Failed;
    }
    // The handle is not opened for overlapped work; the structure only tells LockFileEx where the
    // byte lies. Locking beyond the end of the file is allowed and does not make it grow.
    OVERLAPPED where{};
    where.Offset = 0;
    where.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        // Read before CloseHandle, which may change the last error.
        const DWORD code = GetLastError();
        CloseHandle(handle);
        // Busy leaves the error text untouched; only Failed fills it.
        if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) return LockResult::Busy;
        if (error) *error = systemMessage(code);
        return LockResult::Failed;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
    return LockResult::Locked;
}

// Empties the file and then writes from the start. A failure part way returns false and leaves the
// file empty or cut short, with the lock still held.
bool ExclusiveFileLock::replaceContent(std::string_view text) {
    if (!held()) return false;
    const HANDLE handle = asHandle(handle_);
    LARGE_INTEGER start{};
    // SetEndOfFile cuts at the current position, so the pointer has to be moved to 0 first.
    if (!SetFilePointerEx(handle, start, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) return false;
    std::size_t written = 0;
    while (written < text.size()) {
        DWORD n = 0;
        // WriteFile takes a 32-bit count, so longer texts go in pieces of at most 1 MiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - written, 1 << 20));
        // Zero bytes written counts as failure, otherwise the loop might never end.
        if (!WriteFile(handle, text.data() + written, chunk, &n, nullptr) || n == 0) return false;
        written += n;
    }
    return true;
}

void ExclusiveFileLock::release() {
    if (!held()) return;
    const HANDLE handle = asHandle(handle_);
    // Must name the same offset and one-byte length as tryLock, since Windows unlocks only an
    // exactly matching range.
    OVERLAPPED where{};
    where.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(handle, 0, 1, 0, &where);
    CloseHandle(handle);
    // Makes held() false, so a second release(), such as the destructor's, returns early.
    handle_ = kNoHandle;
}

std::uint64_t currentProcessId() { return static_cast<std::uint64_t>(GetCurrentProcessId()); }

}  // namespace tarvo::os
