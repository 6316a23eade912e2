#pragma once
// Decoding of the escapes found in service result texts, as a script engine would decode a
// single-quoted string literal and then pass it through unescape(): backslash escapes first,
// then %uXXXX and %XX. Works on UTF-16 code units in between, so escaped surrogate pairs join
// into one character; a lone surrogate becomes U+FFFD.
//
// Unlike a script engine this never fails: a piece that is no valid literal syntax (a lone
// trailing backslash, a raw line break, an apostrophe that would end the literal) stays as it
// stands and decoding goes on after it. Nothing is ever evaluated.
#include <string>
#include <string_view>

namespace tarvo {

std::string decodeScriptEscapes(std::string_view text);

// decodeScriptEscapes() of the text with every "\u" written "%u", in one pass and without the
// UTF-16 copy, for a valid UTF-8 text whose only backslashes begin "\u" (how JSON writers
// escape everything beyond ASCII) and that holds no other "%": each \uXXXX gives its code unit
// (escaped surrogate pairs join, a lone surrogate becomes U+FFFD), any other "\u" becomes "%u".
std::string decodeUnicodeEscapes(std::string_view text);

}  // namespace tarvo
