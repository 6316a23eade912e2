#pragma once
// HTML's named character references ("&amp;", "&copy;", "&copy", ...).
#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

// `text` starts right after an "&". Appends the value of the longest named reference that
// starts the text and returns the number of characters it takes (0, appending nothing, when no
// name matches).
std::size_t matchNamedReference(std::string_view text, std::string& out);

}  // namespace tarvo
