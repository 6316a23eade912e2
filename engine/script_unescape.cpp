/*
 * Turns escape sequences in UTF-8 text into the characters they stand for, by two separate routes.
 * The general route widens the text to UTF-16 units, resolves backslash escapes, runs the percent
 * decoder over that result and narrows it back, so surrogate halves written as separate escapes
 * stay apart until the last step joins them. The short route works on the bytes directly, copying
 * the stretches between backslashes, and depends on its caller for the form of the text. Nothing
 * is shared between calls, and malformed escapes pass through instead of stopping the work.
 */
#include "engine/script_unescape.h"
#include "core/ascii_digits.h"
#include "core/text_codec.h"

#include <cstdint>

namespace tarvo {

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The caller must have checked the character with isAsciiHexDigit: whatever is neither a digit nor
// a to f is taken as A to F without a test. A template because it reads both UTF-16 units and
// plain bytes.
template <typename Char>
unsigned hexDigit(Char c) {
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
// Each half carries ten bits. D83D and DE00 give 0x3D << 10 = 0xF400, plus 0x200, plus 0x10000 =
// 0x1F600.
char32_t joinSurrogates(char32_t high, char32_t low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }

bool isOctal(char16_t c) { return c >= '0' && c <= '7'; }

// UTF-8 to UTF-16; every byte of an invalid sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view text) {
    std::u16string out;
    // The byte count is enough: one byte gives at most one unit, and a four-byte character gives
    // two.
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        // decodeUtf8At moves pos past what it read; the loop has no other progress.
        char32_t code = decodeUtf8At(text, pos);
        if (code >= 0x10000) {
            // The reverse of joinSurrogates: 0x1F600 leaves 0xF600, whose upper bits 0x3D give
            // D83D and whose lower ten bits 0x200 give DE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
    }
    return out;
}

// UTF-16 to UTF-8; surrogate pairs join, lone surrogates become U+FFFD.
std::string toUtf8(const std::u16string& units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        // The bounds test comes before the look at the next unit, so a high surrogate at the very
        // end falls through to the replacement branch.
        if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
            appendUtf8(out, joinSurrogates(unit, units[i + 1]));
            ++i;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

// Backslash escapes of a single-quoted string literal body.
std::u16string decodeLiteralBody(const std::u16string& body) {
    std::u16string out;
    out.reserve(body.size());
    const std::size_t size = body.size();
    std::size_t i = 0;
    while (i < size) {
        const char16_t c = body[i];
        if (c != '\\') {
            out += c;  // raw line breaks and stray apostrophes stay as they are
            ++i;
            continue;
        }
        if (i + 1 == size) {
            out += c;  // a lone trailing backslash stays
            break;
        }
        const char16_t e = body[i + 1];
        // Both the backslash and its letter are consumed here, so in the cases below body[i] is
        // the first character after the letter.
        i += 2;
        switch (e) {
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'v': out += u'\v'; break;
        case '\r':  // line continuation
            // CR LF counts as one line break, so both go; otherwise the LF would remain in the
            // output.
            if (i < size && body[i] == '\n') ++i;
            break;
        case '\n': break;
        case 'x':
            // When the digits are missing only the letter is written and i stays put, so what
            // follows is read as ordinary text: \xZ1 gives xZ1.
            if (i + 2 <= size && isAsciiHexDigit(body[i]) && isAsciiHexDigit(body[i + 1])) {
                out += static_cast<char16_t>(hexDigit(body[i]) * 16 + hexDigit(body[i + 1]));
                i += 2;
            } else {
                out += e;
            }
            break;
        case 'u':
            if (i + 4 <= size && isAsciiHexDigit(body[i]) && isAsciiHexDigit(body[i + 1]) && isAsciiHexDigit(body[i + 2]) && isAsciiHexDigit(body[i + 3])) {
                out += static_cast<char16_t>((hexDigit(body[i]) << 12) | (hexDigit(body[i + 1]) << 8) |
                                             (hexDigit(body[i + 2]) << 4) | hexDigit(body[i + 3]));
                i += 4;
            } else {
                out += e;
            }
            break;
        default:
            if (isOctal(e)) {
                // \0 to \377: up to three digits when the first is 0-3, else up to two.
                unsigned code = e - '0';
                // The limit keeps the value within 255. \101 gives 1*64 + 0*8 + 1 = 65, "A"; \477
                // takes only 47, which is 39, an apostrophe, and leaves the 7 as text.
                const std::size_t more = e <= '3' ? 2 : 1;
                for (std::size_t k = 0; k < more && i < size && isOctal(body[i]); ++k, ++i) {
                    code = code * 8 + (body[i] - '0');
                }
                out += static_cast<char16_t>(code);
            } else {
                out += e;  // quotes and backslashes themselves; the backslash of any other is dropped
            }
        }
    }
    return out;
}

// The script unescape(): %uXXXX and %XX become code units, any other "%" stays.
std::u16string unescapePercent(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const char16_t c = text[i];
        if (c == '%') {
            // Decoded units go straight to the output and are not scanned again: %2541 gives the
            // text %41, not "A".
            if (i + 6 <= size && text[i + 1] == 'u' && isAsciiHexDigit(text[i + 2]) && isAsciiHexDigit(text[i + 3]) &&
                isAsciiHexDigit(text[i + 4]) && isAsciiHexDigit(text[i + 5])) {
                out += static_cast<char16_t>((hexDigit(text[i + 2]) << 12) | (hexDigit(text[i + 3]) << 8) |
                                             (hexDigit(text[i + 4]) << 4) | hexDigit(text[i + 5]));
                i += 6;
                continue;
            }
            if (i + 3 <= size && isAsciiHexDigit(text[i + 1]) && isAsciiHexDigit(text[i + 2])) {
                out += static_cast<char16_t>(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
                i += 3;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}

// The code unit of a "\uXXXX" at `at`, or -1 when there is none.
long unicodeEscapeAt(std::string_view text, std::size_t at) {
    // The length test comes first, so `at` may lie at the end of the text, as it does when
    // decodeUnicodeEscapes looks for a second half there.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        if (!isAsciiHexDigit(text[i])) return -1;
        unit = unit * 16 + hexDigit(text[i]);
    }
    return static_cast<long>(unit);
}

}  // namespace

std::string decodeScriptEscapes(std::string_view text) {
    // The order shows in the result: \x2541 becomes %41 in the backslash stage and "A" in the
    // percent stage.
    return toUtf8(unescapePercent(decodeLiteralBody(toUtf16(text))));
}

std::string decodeUnicodeEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t slash = text.find('\\', i);
        out.append(text.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i));
        if (slash == std::string_view::npos) break;
        const long unit = unicodeEscapeAt(text, slash);
        if (unit < 0) {
            out += "%u";  // no escape: stays as the percent decoding leaves it
            i = slash + 2;
            continue;
        }
        i = slash + 6;
        const long low = isHighSurrogate(static_cast<char32_t>(unit)) ? unicodeEscapeAt(text, i) : -1;
        if (low >= 0 && isLowSurrogate(static_cast<char32_t>(low))) {
            appendUtf8(out, joinSurrogates(static_cast<char32_t>(unit), static_cast<char32_t>(low)));
            i += 6;
        } else {
            const auto code = static_cast<char32_t>(unit);
            appendUtf8(out, isHighSurrogate(code) || isLowSurrogate(code) ? kReplacement : code);
        }
    }
    return out;
}

}  // namespace tarvo
