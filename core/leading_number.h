#pragma once
// The one lenient number reader: the number at the start of a text, as typed into an edit box
// or sent by the service ("12.5元", " 3 份"). A text that starts with no number reads as 0.
#include <string_view>

namespace tarvo {

// After leading blanks (space, tab, U+3000): an optional sign, digits (full-width digits count
// as digits), an optional "." and more digits; 0 when there is no digit.
double leadingNumber(std::string_view text);

// The whole-number part of leadingNumber, clamped to the int range ("12.7" -> 12).
int leadingInt(std::string_view text);

}  // namespace tarvo
