#pragma once
// The program's name and version as captions show them.
#include <string>
#include <string_view>

namespace tarvo {

inline constexpr std::string_view kProductName = "Tarvo查询";
inline constexpr std::string_view kVersionText = "3.08";

// "Tarvo查询_version：3.08"
inline std::string mainWindowCaption() {
    return std::string(kProductName) + "_version：" + std::string(kVersionText);
}

// "version：3.08", shown by the other windows.
inline std::string versionLabelText() { return "version：" + std::string(kVersionText); }

}  // namespace tarvo
