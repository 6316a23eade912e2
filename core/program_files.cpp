/*
 * Builds each path by joining fixed names to root_, without touching the disk, so a returned path
 * need not exist. With an empty root the paths are relative to the current folder.
 */
#include "core/program_files.h"

#include <string>

#include "core/history_store.h"
#include "core/path_text.h"

namespace tarvo {

ProgramFiles ProgramFiles::fromUtf8(std::string_view root) { return ProgramFiles(pathFromUtf8(root)); }

std::filesystem::path ProgramFiles::dataIni() const { return root_ / pathFromUtf8("data.ini"); }

std::filesystem::path ProgramFiles::historyFolder() const { return root_ / pathFromUtf8("历史记录"); }

std::optional<std::filesystem::path> ProgramFiles::historyFile(std::string_view serviceId) const {
    // The id is checked before any path is built, so a refused id yields nullopt and never a path.
    if (!isSafeServiceId(serviceId)) return std::nullopt;
    return historyFolder() / pathFromUtf8(std::string(serviceId) + ".egd");
}

std::filesystem::path ProgramFiles::resultArchive() const { return root_ / pathFromUtf8("结果存档.db"); }

std::filesystem::path ProgramFiles::templateFolder() const { return root_ / pathFromUtf8("template"); }

std::filesystem::path ProgramFiles::optionsIni() const {
    return root_ / pathFromUtf8("file") / pathFromUtf8("Options.ini");
}

}  // namespace tarvo
