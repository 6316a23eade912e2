#pragma once
// The program folder holds data.ini, 历史记录/, template/ and file/Options.ini. It is the
// executable's folder when that folder is writable (a portable install), otherwise the per-user
// data folder. Tests point it elsewhere with setProgramFolder(); no environment variable is read.
#include <filesystem>

#include "core/program_files.h"

namespace tarvo {

// Resolved once (override, then the executable's folder if writable, then the
// per-user data folder, created when missing). Needs a QCoreApplication for the last two.
std::filesystem::path programFolder();

// Replaces the folder for the rest of the run; an empty path goes back to the normal choice.
void setProgramFolder(const std::filesystem::path& folder);

// The choice itself: the executable's folder when writable, else the user folder (created).
std::filesystem::path chooseProgramFolder(const std::filesystem::path& executableFolder,
                                          const std::filesystem::path& userFolder);

// True when a file can be created in the folder (checked by creating and removing one).
bool isWritableFolder(const std::filesystem::path& folder);

// The files of programFolder(): data.ini, 历史记录/, template/, file/Options.ini.
ProgramFiles programFiles();

}  // namespace tarvo
