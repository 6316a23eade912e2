#pragma once
// The layout of the program folder, written down once: data.ini, 历史记录/<SERVICEID>.egd,
// 结果存档.db, template/ and file/Options.ini. Every name is built from UTF-8 (pathFromUtf8), so a Chinese
// folder name is the same folder on every system, never decoded in a Windows ANSI code page.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tarvo {

class ProgramFiles {
public:
    ProgramFiles() = default;
    explicit ProgramFiles(std::filesystem::path root) : root_(std::move(root)) {}
    // A folder typed as UTF-8 text (tarvo-cli --home).
    static ProgramFiles fromUtf8(std::string_view root);

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path dataIni() const;         // <root>/data.ini
    std::filesystem::path historyFolder() const;   // <root>/历史记录
    // <root>/历史记录/<id>.egd; nullopt when the id may not become a file name (isSafeServiceId).
    std::optional<std::filesystem::path> historyFile(std::string_view serviceId) const;
    std::filesystem::path resultArchive() const;   // <root>/结果存档.db (every result of every service)
    std::filesystem::path templateFolder() const;  // <root>/template
    std::filesystem::path optionsIni() const;      // <root>/file/Options.ini

private:
    std::filesystem::path root_;
};

}  // namespace tarvo
