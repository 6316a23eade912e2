#pragma once
// INI files with Windows profile semantics: GBK on disk with CR LF line ends, section and key
// names compared without regard to ASCII case, a write replaces the value in place or adds
// the key at the end of its section, and every other byte of the file stays as it was.
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo {

class IniFile {
public:
    explicit IniFile(std::filesystem::path path);

    const std::filesystem::path& path() const { return path_; }

    // UTF-8 value of the entry; "" when the file, section or key is missing.
    std::string read(std::string_view section, std::string_view key) const;
    // Writes the entry, creating the file and section when needed. False when the file cannot
    // be written or a name holds characters that would change the file's structure.
    bool write(std::string_view section, std::string_view key, std::string_view value);
    // Writes several entries of one section with a single rewrite of the file; nothing is
    // written when any name or value is refused.
    bool writeEntries(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries);
    // Removes the entry's line; true when the file no longer holds it.
    bool remove(std::string_view section, std::string_view key);
    // Keys of a section in file order.
    std::vector<std::string> keys(std::string_view section) const;

private:
    std::filesystem::path path_;
};

}  // namespace tarvo
