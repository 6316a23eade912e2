#pragma once
// The folders the system names for this program: where its executable lies and where the
// current user's data of the program belongs. One implementation per system beside this header:
// system_folders_posix.cpp and system_folders_windows.cpp.
#include <filesystem>

namespace tarvo::os {

// The folder of the running executable, symbolic links resolved ("" when the system does not
// say).
std::filesystem::path executableFolder();

// The current user's data folder of the program, not created here: "$XDG_DATA_HOME/tarvo" (an
// absolute XDG_DATA_HOME only) or "~/.local/share/tarvo" on Linux; "%APPDATA%\tarvo" (the
// roaming application data folder) on Windows. "" when the system names no such folder.
std::filesystem::path userDataFolder();

}  // namespace tarvo::os
