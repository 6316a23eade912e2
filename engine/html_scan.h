#pragma once
// The lexical rules of HTML shared by the prefilter and the text renderer: where a tag, a
// comment and raw text (script, style, ...) end. Positions are byte offsets into `in`.
#include <cstddef>
#include <string_view>

namespace tarvo::html {

inline bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The end of a tag's name that starts at `nameStart`.
std::size_t tagNameEnd(std::string_view in, std::size_t nameStart);
// The position after the ">" that ends a tag whose name ends at `nameEnd` (attribute values in
// quotes may hold ">"), or npos when the input ends first.
std::size_t tagEnd(std::string_view in, std::size_t nameEnd);
// The position after the comment that starts at `at` ("<!--"), or the end of the input.
std::size_t commentEnd(std::string_view in, std::size_t at);
// The position of the end tag "</name" (any case, followed by a blank, "/" or ">") that ends raw
// text starting at `from`, or the end of the input. `name` is in lower case.
std::size_t rawTextEnd(std::string_view in, std::size_t from, std::string_view name);

}  // namespace tarvo::html
