#pragma once
// The blanks JSON allows around and between its tokens, and the trim that JsonDocument and the
// answer reader both apply to an answer before reading it.
#include <string_view>

namespace tarvo {

constexpr bool isJsonBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr std::string_view trimJsonBlanks(std::string_view text) {
    while (!text.empty() && isJsonBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isJsonBlank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace tarvo
