/*
 * Copies the stretches between matches and the replacements into a new string.
 */
#include "core/text_replace.h"

namespace tarvo {

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty match would never advance pos.
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t found = text.find(from, pos);
        if (found == std::string_view::npos) break;
        out.append(text.substr(pos, found - pos));
        out.append(to);
        // Continues behind the match: "aaa" with "aa" to "b" gives "ba".
        pos = found + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace tarvo
