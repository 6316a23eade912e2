/*
 * Keeps one process-wide folder behind a mutex, filled with the default on the first request
 * unless one was set before.
 */
#include "platform/program_folder.h"

#include <mutex>
#include <optional>

namespace tarvo {

namespace {

std::mutex& folderMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<std::filesystem::path>& chosenFolder() {
    static std::optional<std::filesystem::path> folder;
    return folder;
}

}  // namespace

std::filesystem::path programFolder() {
    std::lock_guard guard(folderMutex());
    // The first caller fixes the answer; later calls get a copy of it.
    if (!chosenFolder()) chosenFolder() = defaultProgramFolder();
    return *chosenFolder();
}

void setProgramFolder(const std::filesystem::path& folder) {
    std::lock_guard guard(folderMutex());
    if (folder.empty()) {
        // Clearing the value makes the next programFolder() work out the default again.
        chosenFolder().reset();
    } else {
        chosenFolder() = folder;
    }
}

ProgramFiles programFiles() { return ProgramFiles(programFolder()); }

}  // namespace tarvo
