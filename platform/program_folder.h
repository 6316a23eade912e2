#pragma once
// The window's program folder: data.ini, 历史记录/, template/ and file/Options.ini, chosen by
// the rule tarvo-cli follows too (core/program_folder_choice.h). Tests point it elsewhere with
// setProgramFolder().
#include <filesystem>

#include "core/program_files.h"
#include "core/program_folder_choice.h"

namespace tarvo {

// Resolved once: the override, else defaultProgramFolder().
std::filesystem::path programFolder();

// Replaces the folder for the rest of the run; an empty path goes back to the normal choice.
void setProgramFolder(const std::filesystem::path& folder);

// The files of programFolder(): data.ini, 历史记录/, template/, file/Options.ini.
ProgramFiles programFiles();

}  // namespace tarvo
