#pragma once
// Which folder holds a program's data.ini, 历史记录/, 结果存档.db, template/ and file/Options.ini,
// written down once for the window and tarvo-cli, so that both keep the same books: the
// executable's folder when that folder is writable (a portable copy, the build folder), otherwise
// the current user's data folder (an installed program), created when missing.
#include <filesystem>

namespace tarvo {

// The choice itself: `executableFolder` when writable, else `userFolder` (created).
std::filesystem::path chooseProgramFolder(const std::filesystem::path& executableFolder,
                                          const std::filesystem::path& userFolder);

// The choice for the running executable and the current user (os/system_folders.h); the
// current folder when the system names neither.
std::filesystem::path defaultProgramFolder();

// True when a file can be created in the folder (checked by creating and removing one:
// permission bits do not tell the whole story, with ACLs and read-only mounts).
bool isWritableFolder(const std::filesystem::path& folder);

}  // namespace tarvo
