// The text operations on result texts, apart from the field object (result_text_fields.cpp).
#include "engine/result_text.h"

#include <algorithm>

#include "engine/html_to_text.h"
#include "engine/script_unescape.h"
#include "core/text_codec.h"
#include "core/text_replace.h"

namespace tarvo::ResultText {

namespace {

constexpr std::string_view kQuoteMarker = "#引号";

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t findFrom(std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase) {
    if (!ignoreCase) return text.find(needle, from);
    if (from > text.size()) return std::string_view::npos;
    const auto begin = text.begin() + static_cast<std::ptrdiff_t>(from);
    const auto found = std::search(begin, text.end(), needle.begin(), needle.end(),
                                   [](char a, char b) { return foldAscii(a) == foldAscii(b); });
    return found == text.end() && !needle.empty() ? std::string_view::npos
                                                  : static_cast<std::size_t>(found - text.begin());
}

// Number of the hex digits of a text read from right to left, other characters ignored.
std::uint64_t hexValue(std::string_view text) {
    std::uint64_t value = 0;
    std::uint64_t weight = 1;
    int digits = 0;
    for (auto it = text.rbegin(); it != text.rend() && digits < 16; ++it) {
        const char c = *it;
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) continue;
        value += static_cast<std::uint64_t>(digit) * weight;
        weight <<= 4;
        ++digits;
    }
    return value;
}

// Byte length of the UTF-8 character starting at pos (1 for a stray byte).
std::size_t charLength(std::string_view text, std::size_t pos) {
    const unsigned char lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (pos + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[pos + i]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

// True when every backslash of the text begins "\u".
bool onlyUnicodeBackslashes(std::string_view text) {
    for (std::size_t slash = text.find('\\'); slash != std::string_view::npos; slash = text.find('\\', slash + 2)) {
        if (slash + 1 >= text.size() || text[slash + 1] != 'u') return false;
    }
    return true;
}

}  // namespace

std::string unescape(std::string_view text) {
    // Valid UTF-8 without line breaks, quotes, "%" and the stand-ins below, whose backslashes
    // (if any) each begin "\u": every step reduces to the one-pass decoding (a text without
    // backslashes stays as it is), the stand-ins for line breaks put back at the end as there,
    // even where an escape made them.
    if (text.find_first_of("\r\n'%") == std::string_view::npos && text.find("{$}") == std::string_view::npos &&
        text.find("{//n//}") == std::string_view::npos && onlyUnicodeBackslashes(text) && isValidUtf8(text)) {
        std::string decoded = decodeUnicodeEscapes(text);
        if (decoded.find('{') == std::string::npos) return decoded;
        return replaceAll(replaceAll(decoded, "{$}", "\r\n"), "{//n//}", "\n");
    }
    return unescapeStepByStep(text);
}

std::string unescapeStepByStep(std::string_view text) {
    std::string work = replaceAll(text, "\r\n", "{$}");
    work = replaceAll(work, "\n", "{//n//}");
    if (!work.empty() && work.front() == '\r') work.erase(0, 1);
    work = replaceAll(work, "\\u", "%u");
    work = replaceAll(work, "'", "\\'");
    // The decoder keeps whatever is no valid escape syntax, so it only gives an empty text for
    // an empty input; there is nothing to fall back to.
    std::string decoded = decodeScriptEscapes(work);
    decoded = replaceAll(decoded, "{$}", "\r\n");
    return replaceAll(decoded, "{//n//}", "\n");
}

std::string normaliseSeparators(std::string_view text) {
    if (text.find(':') == std::string_view::npos && text.find("：") == std::string_view::npos) return std::string(text);
    std::string work = replaceAll(text, "：", ":");
    for (std::string_view separator : {" : ", ": ", ":  ", " :"}) work = replaceAll(work, separator, ":");
    return work;
}

std::string htmlToText(std::string_view html) { return renderHtmlText(html); }

std::string stripTags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t open = text.find('<', pos);
        const std::size_t close = open == std::string_view::npos ? open : text.find('>', open + 1);
        if (close == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, open - pos));
        pos = close + 1;
    }
    return out;
}


Colour colourFromText(std::string_view text) {
    const std::string plain = replaceAll(text, "#", "");
    std::uint64_t parts[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (std::uint64_t& part : parts) {
        const std::size_t begin = pos;
        for (int i = 0; i < 2 && pos < plain.size(); ++i) pos += charLength(plain, pos);
        part = hexValue(std::string_view(plain).substr(begin, pos - begin));
    }
    return static_cast<Colour>(parts[0] + parts[1] * 256 + parts[2] * 65536);
}

std::string textBetween(std::string_view text, std::string_view left, std::string_view right, int start,
                        bool ignoreCase) {
    const std::string leftMarker = replaceAll(left, kQuoteMarker, "\"");
    const std::string rightMarker = replaceAll(right, kQuoteMarker, "\"");
    const std::size_t from = start <= 0 ? 0 : static_cast<std::size_t>(start) - 1;
    const std::size_t found = findFrom(text, leftMarker, from, ignoreCase);
    if (found == std::string_view::npos) return "";
    const std::size_t begin = found + leftMarker.size();
    const std::size_t end = findFrom(text, rightMarker, begin, ignoreCase);
    if (end == std::string_view::npos) return "";
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> splitNonEmpty(std::string_view text, std::string_view separator) {
    std::vector<std::string> pieces;
    if (separator.empty()) {
        if (!text.empty()) pieces.emplace_back(text);
        return pieces;
    }
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t found = text.find(separator, pos);
        const std::size_t end = found == std::string_view::npos ? text.size() : found;
        if (end > pos) pieces.emplace_back(text.substr(pos, end - pos));
        if (found == std::string_view::npos) break;
        pos = found + separator.size();
    }
    return pieces;
}

}  // namespace tarvo::ResultText
