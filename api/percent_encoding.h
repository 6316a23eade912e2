#pragma once
// Percent-encoding of query parameter values. Letters, digits and - . _ ' ( ) * stay as they
// are, a blank becomes "+", a zero byte is dropped, every other byte becomes %XX (upper-case
// hexadecimal), so "!" is %21 and "~" is %7E.
#include <string>
#include <string_view>

namespace tarvo {

enum class BlankEncoding { Plus, Percent20 };

std::string percentEncode(std::string_view utf8, BlankEncoding blank = BlankEncoding::Plus);
// The same, appended to `out`.
void appendPercentEncoded(std::string& out, std::string_view utf8, BlankEncoding blank = BlankEncoding::Plus);

}  // namespace tarvo
