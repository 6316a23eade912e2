#pragma once
// Paths and UTF-8 texts: file names inside the program are UTF-8 strings.
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvo {

inline std::filesystem::path pathFromUtf8(std::string_view text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string pathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace tarvo
