// UTF-8 validation of our own (strict: no overlong forms, no surrogates, nothing above
// U+10FFFF). GBK conversion is the system's: gbk_codec_iconv.cpp, gbk_codec_windows.cpp.
#include "core/text_codec.h"

#include <cstdint>
#include <cstring>

#include "core/utf8_sequence.h"

namespace tarvo {

// Examines the UTF-8 sequence starting at bytes[at]. An invalid sequence covers the longest
// prefix that could still have begun a valid character (at least one byte), so each
// maximal subpart becomes one U+FFFD.
Utf8Sequence examineUtf8(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    if (lead < 0x80) return {1, true};
    std::size_t trail = 0;
    unsigned char low = 0x80;   // allowed range of the first trail byte
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trail = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trail = 2;
        if (lead == 0xE0) low = 0xA0;        // overlong
        if (lead == 0xED) high = 0x9F;       // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trail = 3;
        if (lead == 0xF0) low = 0x90;        // overlong
        if (lead == 0xF4) high = 0x8F;       // above U+10FFFF
    } else {
        return {1, false};
    }
    for (std::size_t k = 1; k <= trail; ++k) {
        if (at + k >= bytes.size()) return {k, false};
        const unsigned char b = byte(at + k);
        const unsigned char lo = k == 1 ? low : 0x80;
        const unsigned char hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return {k, false};
    }
    return {trail + 1, true};
}

bool isAsciiText(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

namespace {

// The first position from `at` on that holds no ASCII byte (bytes.size() when none does); eight
// bytes are looked at a time, since most answers are ASCII throughout.
std::size_t skipAscii(std::string_view bytes, std::size_t at) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (at + 8 <= bytes.size()) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        if (word & kHighBits) break;
        at += 8;
    }
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) ++at;
    return at;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        at = skipAscii(bytes, at);
        if (at >= bytes.size()) break;
        const Utf8Sequence s = examineUtf8(bytes, at);
        if (!s.valid) return false;
        at += s.length;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t copiedUpTo = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        at = skipAscii(bytes, at);
        if (at >= bytes.size()) break;
        const Utf8Sequence s = examineUtf8(bytes, at);
        if (!s.valid) {
            out.append(bytes.substr(copiedUpTo, at - copiedUpTo));
            out.append(kReplacementCharacter);
            copiedUpTo = at + s.length;
        }
        at += s.length;
    }
    out.append(bytes.substr(copiedUpTo));
    return out;
}

char32_t decodeUtf8At(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return 0xFFFD;
    }
    if (pos + length > text.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += length;
    return code;
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace tarvo
