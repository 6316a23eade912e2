/*
 * Writes the new bytes to a temporary file, gives it the target's permissions and renames it last,
 * so a failure at any earlier step leaves the target as it was.
 */
#include "core/file_replace.h"

#include <atomic>
#include <fstream>
#include <string>
#include <system_error>

namespace tarvo {

bool replaceFileBytes(const std::filesystem::path& path, std::string_view bytes) {
    // Shared by all threads, so simultaneous calls in one process get different temporary names,
    // such as data.ini.tmp0 and data.ini.tmp1.
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    const std::filesystem::path folder = path.parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ec);
    std::filesystem::path temp = path;
    temp += ".tmp" + std::to_string(counter.fetch_add(1));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Pushes out buffered bytes so that a full disk shows in the check below, not unnoticed in
        // the destructor.
        out.flush();
        if (!out) {
            // Windows does not delete a file that is still open this way.
            out.close();
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    const auto status = std::filesystem::status(path, ec);
    if (!ec && std::filesystem::exists(status)) {
        std::filesystem::permissions(temp, status.permissions(), ec);
    }
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    return true;
}

}  // namespace tarvo
