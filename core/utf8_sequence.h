#pragma once
// The UTF-8 scanner shared by the text codec's files.
#include <cstddef>
#include <string_view>

namespace tarvo {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

struct Utf8Sequence {
    std::size_t length;  // bytes taken: the whole character, or the maximal invalid subpart
    bool valid;
};

// Examines the UTF-8 sequence starting at bytes[at]. An invalid sequence covers the longest
// prefix that could still have begun a valid character (at least one byte), so each
// maximal subpart becomes one U+FFFD.
Utf8Sequence examineUtf8(std::string_view bytes, std::size_t at);
bool isAsciiText(std::string_view bytes);

}  // namespace tarvo
