// UTF-8 validation of our own (strict: no overlong forms, no surrogates, nothing above
// U+10FFFF) and GBK conversion through iconv. iconv stops at the first character it cannot
// convert; the loops below write the replacement and step over the bad input themselves.
#include "core/text_codec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace tarvo {

namespace {

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

struct Sequence {
    std::size_t length;  // bytes taken: the whole character, or the maximal invalid subpart
    bool valid;
};

// Examines the UTF-8 sequence starting at bytes[at]. An invalid sequence covers the longest
// prefix that could still have begun a valid character (at least one byte), so each
// maximal subpart becomes one U+FFFD.
Sequence examine(std::string_view bytes, std::size_t at) {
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

bool isAscii(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// One conversion descriptor per thread and direction, opened on first use.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Converter() {
        if (ok()) iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of `in` as it can into `out`. Returns 0 when all was converted,
    // otherwise the errno that stopped it; `in` is advanced past what was converted.
    // The input goes in windows of limited size: on an error glibc converts the pending
    // input again up to the failing character, which would make many errors in one long
    // text quadratic.
    int run(std::string_view& in, std::string& out) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        char buffer[4 * kWindow];
        while (!in.empty()) {
            const std::size_t window = std::min(in.size(), kWindow);
            char* src = const_cast<char*>(in.data());
            std::size_t srcLeft = window;
            char* dst = buffer;
            std::size_t dstLeft = sizeof buffer;
            const std::size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            const int error = rc == static_cast<std::size_t>(-1) ? errno : 0;
            out.append(buffer, static_cast<std::size_t>(dst - buffer));
            const bool cut = window < in.size();
            in.remove_prefix(window - srcLeft);
            if (error == 0 || error == E2BIG) continue;
            // A character cut by the window's end: the next window starts with it.
            if (error == EINVAL && cut) continue;
            return error;
        }
        return 0;
    }

private:
    static constexpr std::size_t kWindow = 256;
    iconv_t cd_;
};

Converter& toGbk() {
    thread_local Converter converter("GBK", "UTF-8");
    return converter;
}

Converter& fromGbk() {
    thread_local Converter converter("UTF-8", "GBK");
    return converter;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Sequence s = examine(bytes, at);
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
        const Sequence s = examine(bytes, at);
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

std::string utf8ToGbk(std::string_view utf8) {
    if (isAscii(utf8)) return std::string(utf8);
    std::string out;
    out.reserve(utf8.size());
    Converter& converter = toGbk();
    if (!converter.ok()) return out;
    // Runs of valid characters below U+10000 go to iconv; invalid sequences and characters
    // beyond the BMP (never in GBK, e.g. emoji) become "?" without asking it.
    std::size_t runStart = 0;
    const auto flushRun = [&](std::size_t runEnd) {
        std::string_view run = utf8.substr(runStart, runEnd - runStart);
        while (!run.empty()) {
            if (converter.run(run, out) == 0) break;
            out.push_back('?');  // a character GBK cannot hold
            run.remove_prefix(examine(run, 0).length);
        }
    };
    for (std::size_t at = 0; at < utf8.size();) {
        const Sequence s = examine(utf8, at);
        if (s.valid && s.length < 4) {
            at += s.length;
            continue;
        }
        flushRun(at);
        out.push_back('?');
        at += s.length;
        runStart = at;
    }
    flushRun(utf8.size());
    return out;
}

std::string gbkToUtf8(std::string_view gbk) {
    if (isAscii(gbk)) return std::string(gbk);
    std::string out;
    out.reserve(gbk.size() + gbk.size() / 2);
    Converter& converter = fromGbk();
    if (!converter.ok()) return out;
    std::string_view rest = gbk;
    while (!rest.empty()) {
        if (converter.run(rest, out) == 0) break;
        out.append(kReplacementCharacter);
        // A lead byte with a trail byte that is no GBK pair: both go when the trail is not
        // ASCII; an ASCII byte after a bad lead byte is kept as a character of its own.
        const auto lead = static_cast<unsigned char>(rest[0]);
        const bool leadByte = lead >= 0x81 && lead <= 0xFE;
        const bool nonAsciiTrail = rest.size() > 1 && static_cast<unsigned char>(rest[1]) >= 0x80;
        rest.remove_prefix(leadByte && nonAsciiTrail ? 2 : 1);
    }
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
