#pragma once
// UTF-8 inside, GBK (code page 936) only at the file edges shared with Windows programs.
#include <string>
#include <string_view>

namespace tarvo {

// UTF-8 to GBK; a character GBK cannot hold becomes "?", invalid UTF-8 bytes become "?".
// Throws std::runtime_error when the system cannot convert GBK at all (never an empty text).
std::string utf8ToGbk(std::string_view utf8);
// GBK to UTF-8; bytes that are no valid GBK become U+FFFD. Throws like utf8ToGbk.
std::string gbkToUtf8(std::string_view gbk);
// Valid UTF-8 stays as it is; every invalid sequence becomes U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// Decodes the character at pos and advances pos; a byte that starts no valid sequence gives
// U+FFFD and advances by one byte. pos must be inside the text.
char32_t decodeUtf8At(std::string_view text, std::size_t& pos);
// Appends the UTF-8 bytes of a code point (the caller passes a valid scalar value).
void appendUtf8(std::string& out, char32_t code);

}  // namespace tarvo
