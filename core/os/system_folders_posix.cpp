// POSIX: the executable from /proc/self/exe, the data folder by the XDG base directory rules.
#include "system_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace tarvo::os {

std::filesystem::path executableFolder() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : exe.parent_path();
}

std::filesystem::path userDataFolder() {
    // A relative XDG_DATA_HOME is ignored, and HOME is tried next.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "tarvo";
    }
    const char* home = std::getenv("HOME");
    // Without an absolute HOME the password database is asked. The entry belongs to the C library
    // and a later lookup may overwrite it, so home is copied into a path right away.
    if (!home || home[0] != '/') {
        const passwd* user = ::getpwuid(::getuid());
        home = user ? user->pw_dir : nullptr;
    }
    if (!home || home[0] != '/') return {};
    return std::filesystem::path(home) / ".local" / "share" / "tarvo";
}

}  // namespace tarvo::os
