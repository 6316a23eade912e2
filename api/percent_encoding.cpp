/*
 * Encodes text byte by byte for use in a query; percentEncode only prepares a string and leaves
 * the work to appendPercentEncoded.
 */
#include "api/percent_encoding.h"

namespace tarvo {

namespace {

bool keptAsIs(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '-': case '.': case '_': case '\'': case '(': case ')': case '*':
        return true;
    default:
        return false;
    }
}

}  // namespace

std::string percentEncode(std::string_view utf8, BlankEncoding blank)
{
    std::string out;
    // Three characters per byte is the worst case, so the appends need no reallocation.
    out.reserve(utf8.size() * 3);
    appendPercentEncoded(out, utf8, blank);
    return out;
}

void appendPercentEncoded(std::string& out, std::string_view utf8, BlankEncoding blank)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : utf8) {
        // Bytes from 0x80 up must be unsigned, or the shift below would give a negative index. The
        // UTF-8 bytes E4 B8 AD become %E4%B8%AD.
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0)
            continue;
        if (keptAsIs(c)) {
            out += ch;
        } else if (c == ' ' && blank == BlankEncoding::Plus) {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
}

}  // namespace tarvo
