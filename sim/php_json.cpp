/*
 * Writes a JSON tree as compact text, with strings reduced to ASCII bytes. phpJsonEncode walks the
 * tree recursively and writes the brackets, commas and colons itself. Object keys and string
 * values go through phpJsonString, which handles ASCII directly and passes bytes from 0x80 up to
 * nextCodePoint.
 */
#include "sim/php_json.h"

#include <cstdint>
#include <cstdio>

namespace tarvo::sim {
namespace {

// Expects one UTF-16 unit, not a code point: a value above 0xFFFF would print more than four
// digits.
void appendEscape(std::string& out, std::uint32_t unit) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(unit));
    out += buf;
}

// Decodes one UTF-8 sequence at s[i]; returns the code point (U+FFFD for a bad sequence) and
// advances i past what was consumed.
std::uint32_t nextCodePoint(const std::string& s, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    int extra = 0;
    std::uint32_t cp = 0;
    std::uint32_t min = 0;
    // 0xC0 and 0xC1 could start only overlong forms, and 0xF5 and up lie beyond U+10FFFF, so they
    // fall to the last branch like stray continuation bytes. min is the smallest value that needs
    // this length.
    if (lead >= 0xC2 && lead <= 0xDF) { extra = 1; cp = lead & 0x1F; min = 0x80; }
    else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; cp = lead & 0x0F; min = 0x800; }
    else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; cp = lead & 0x07; min = 0x10000; }
    else { ++i; return 0xFFFD; }
    for (int k = 1; k <= extra; ++k) {
        // Only the lead byte is consumed on failure, so the bytes after it are decoded afresh: E2
        // 82 41 gives U+FFFD twice and then "A".
        if (i + k >= s.size() || (byte(i + k) & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800) and encoded surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
    i += extra + 1;
    return cp;
}

}  // namespace

std::string phpJsonString(const std::string& utf8) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            ++i;
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '/': out += "\\/"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                default:
                    if (c < 0x20) appendEscape(out, c);
                    else out += static_cast<char>(c);
            }
            continue;
        }
        const std::uint32_t cp = nextCodePoint(utf8, i);
        if (cp >= 0x10000) {
            // U+1F600 gives v = 0xF600, so the pair is D800 + 3D = D83D and DC00 + 200 = DE00.
            const std::uint32_t v = cp - 0x10000;
            appendEscape(out, 0xD800 + (v >> 10));
            appendEscape(out, 0xDC00 + (v & 0x3FF));
        } else {
            appendEscape(out, cp);
        }
    }
    out += '"';
    return out;
}

std::string phpJsonEncode(const nlohmann::ordered_json& value) {
    switch (value.type()) {
        case nlohmann::ordered_json::value_t::object: {
            std::string out = "{";
            bool first = true;
            for (const auto& [name, member] : value.items()) {
                if (!first) out += ',';
                first = false;
                out += phpJsonString(name);
                out += ':';
                out += phpJsonEncode(member);
            }
            return out + "}";
        }
        case nlohmann::ordered_json::value_t::array: {
            std::string out = "[";
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                out += phpJsonEncode(element);
            }
            return out + "]";
        }
        case nlohmann::ordered_json::value_t::string:
            return phpJsonString(value.get_ref<const std::string&>());
        // Numbers, booleans and null. Strings must not get here, since dump() would leave slashes
        // and non-ASCII characters unescaped.
        default:
            return value.dump();
    }
}

}  // namespace tarvo::sim
