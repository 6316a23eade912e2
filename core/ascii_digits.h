#pragma once
// ASCII digit tests for any character type: only '0'-'9' (and 'a'-'f', 'A'-'F') count, never
// the digits of other scripts, as in JSON, URLs and script escapes.

namespace tarvo {

template <typename Char>
constexpr bool isAsciiDigit(Char c) {
    return c >= '0' && c <= '9';
}

template <typename Char>
constexpr bool isAsciiHexDigit(Char c) {
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace tarvo
