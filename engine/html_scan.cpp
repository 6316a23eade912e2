/*
 * Finds where tags, comments and raw text end by scanning forward, without copying or changing the
 * input. A tag takes two steps, since tagEnd() starts at the offset tagNameEnd() returns. Running
 * out of input gives npos for a tag, but the input's size for a comment or raw text.
 */
#include "engine/html_scan.h"

#include <algorithm>

namespace tarvo::html {

std::size_t tagNameEnd(std::string_view in, std::size_t nameStart) {
    std::size_t end = nameStart;
    while (end < in.size() && !isTagSpace(in[end]) && in[end] != '/' && in[end] != '>') ++end;
    return end;
}

std::size_t tagEnd(std::string_view in, std::size_t nameEnd) {
    std::size_t i = nameEnd;
    const std::size_t size = in.size();
    while (i < size) {
        const char c = in[i];
        if (c == '>') return i + 1;
        if (isTagSpace(c) || c == '/') {
            ++i;
            continue;
        }
        // An attribute name (a leading "=" belongs to it), then an optional value.
        ++i;
        while (i < size && !isTagSpace(in[i]) && in[i] != '/' && in[i] != '>' && in[i] != '=') ++i;
        std::size_t j = i;
        while (j < size && isTagSpace(in[j])) ++j;
        if (j >= size || in[j] != '=') continue;
        ++j;
        while (j < size && isTagSpace(in[j])) ++j;
        if (j < size && (in[j] == '"' || in[j] == '\'')) {
            const std::size_t close = in.find(in[j], j + 1);
            if (close == std::string_view::npos) return std::string_view::npos;
            i = close + 1;
        } else {
            while (j < size && !isTagSpace(in[j]) && in[j] != '>') ++j;
            // An unquoted value may hold "/": in "a=b/c>" it runs up to the ">", which the outer
            // loop then sees.
            i = j;
        }
    }
    return std::string_view::npos;
}

std::size_t commentEnd(std::string_view in, std::size_t at) {
    const std::string_view rest = in.substr(at);
    // These short forms reuse the opener's dashes, so the search below, which begins after "<!--",
    // would miss their end.
    if (rest.starts_with("<!-->")) return at + 5;
    if (rest.starts_with("<!--->")) return at + 6;
    std::size_t end = in.size();
    for (std::string_view closer : {std::string_view("-->"), std::string_view("--!>")}) {
        const std::size_t found = in.find(closer, at + 4);
        // The nearer closer wins: in "<!--a--!>b-->" the two ends are 9 and 13, so 9 is returned.
        if (found != std::string_view::npos) end = std::min(end, found + closer.size());
    }
    return end;
}

std::size_t rawTextEnd(std::string_view in, std::size_t from, std::string_view name) {
    std::size_t i = from;
    while (true) {
        i = in.find("</", i);
        if (i == std::string_view::npos) return in.size();
        const std::size_t after = i + 2 + name.size();
        bool matches = after <= in.size();
        for (std::size_t k = 0; matches && k < name.size(); ++k) matches = lower(in[i + 2 + k]) == name[k];
        // The next character must end the name, so "</scripty>" does not close script.
        if (matches && (after == in.size() || isTagSpace(in[after]) || in[after] == '/' || in[after] == '>')) return i;
        i += 2;
    }
}

}  // namespace tarvo::html
