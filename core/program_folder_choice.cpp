/*
 * Picks the program folder by trying it out: the executable's folder wins if a probe file can be
 * created there, otherwise the user's data folder is used. defaultProgramFolder gathers the two
 * candidates and leaves the decision to chooseProgramFolder.
 */
#include "core/program_folder_choice.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <system_error>

#include "os/exclusive_file_lock.h"
#include "os/system_folders.h"

namespace tarvo {

std::filesystem::path chooseProgramFolder(const std::filesystem::path& executableFolder,
                                          const std::filesystem::path& userFolder) {
    if (isWritableFolder(executableFolder)) return executableFolder;
    std::error_code error;
    // A failure to create the folder is not reported; the path is returned either way.
    std::filesystem::create_directories(userFolder, error);
    return userFolder;
}

std::filesystem::path defaultProgramFolder() {
    std::filesystem::path user = os::userDataFolder();
    if (user.empty()) {
        std::error_code error;
        user = std::filesystem::current_path(error);
    }
    return chooseProgramFolder(os::executableFolder(), user);
}

bool isWritableFolder(const std::filesystem::path& folder) {
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) return false;
    static std::atomic<unsigned> counter{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // Process id, clock and counter keep probes of several processes and threads apart.
    const std::filesystem::path probe =
        folder / (".tarvo-write-probe-" + std::to_string(os::currentProcessId()) + "-" + std::to_string(stamp) + "-" +
                  std::to_string(counter.fetch_add(1)));
    // A file already there is neither overwritten nor removed.
    if (std::filesystem::exists(probe, error)) return false;
    bool written = false;
    {
        // The inner block closes the stream before remove(), as Windows may refuse to delete an
        // open file.
        std::ofstream out(probe, std::ios::binary);
        written = static_cast<bool>(out);
    }
    std::filesystem::remove(probe, error);
    return written;
}

}  // namespace tarvo
