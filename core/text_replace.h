#pragma once
// Plain text replacement: every occurrence of `from`, scanning left to right, replacements not
// overlapping and not rescanned. An empty `from` leaves the text as it is.
#include <string>
#include <string_view>

namespace tarvo {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace tarvo
