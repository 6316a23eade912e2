#include "core/regex_ascii_case.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "core/ascii_digits.h"
#include "core/text_codec.h"

namespace tarvo {

namespace {

constexpr char32_t kLongS = 0x017F;
constexpr char32_t kKelvin = 0x212A;

// The characters whose Unicode case sets cross the ASCII border.
bool crossesAscii(char32_t c) { return c == 'k' || c == 'K' || c == 's' || c == 'S' || c == kLongS || c == kKelvin; }

bool rangeCrossesAscii(char32_t low, char32_t high) {
    for (char32_t c : {U'K', U'S', U'k', U's', kLongS, kKelvin}) {
        if (low <= c && c <= high) return true;
    }
    return false;
}

bool hexDigitsAt(std::string_view p, std::size_t pos, std::size_t count) {
    if (pos + count > p.size()) return false;
    return std::all_of(p.begin() + static_cast<std::ptrdiff_t>(pos),
                       p.begin() + static_cast<std::ptrdiff_t>(pos + count), isAsciiHexDigit<char>);
}

char32_t hexValue(std::string_view digits) {
    char32_t value = 0;
    for (char c : digits) {
        const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        value = value * 16 + static_cast<char32_t>(d);
    }
    return value;
}

// Moves pos past the first `closer` at or after it (to the end when there is none).
void skipThrough(std::string_view p, std::size_t& pos, char closer) {
    const std::size_t at = p.find(closer, pos);
    pos = at == std::string_view::npos ? p.size() : at + 1;
}

// One escape starting at pos (on the backslash); pos moves behind it. The code point is set
// when the escape stands for one character.
std::optional<char32_t> readEscape(std::string_view p, std::size_t& pos, bool inClass) {
    ++pos;
    if (pos >= p.size()) return std::nullopt;
    const char c = p[pos];
    switch (c) {
    case 'x':  // with PCRE2_ALT_BSUX: exactly two hex digits, else the letter itself
        if (hexDigitsAt(p, pos + 1, 2)) {
            pos += 3;
            return hexValue(p.substr(pos - 2, 2));
        }
        ++pos;
        return U'x';
    case 'u':
        if (hexDigitsAt(p, pos + 1, 4)) {
            pos += 5;
            return hexValue(p.substr(pos - 4, 4));
        }
        ++pos;
        return U'u';
    case 'o':
        ++pos;
        if (pos < p.size() && p[pos] == '{') {
            const std::size_t open = pos;
            skipThrough(p, pos, '}');
            char32_t value = 0;
            for (char d : p.substr(open + 1, pos - open - 2)) value = value * 8 + static_cast<char32_t>(d - '0');
            return value;
        }
        return std::nullopt;
    case 'p':
    case 'P':
    case 'N':
    case 'k':
    case 'g':
        ++pos;
        if (pos < p.size() && (p[pos] == '{' || p[pos] == '<' || p[pos] == '\'')) {
            const char closer = p[pos] == '{' ? '}' : (p[pos] == '<' ? '>' : '\'');
            ++pos;
            skipThrough(p, pos, closer);
        } else if (c == 'p' || c == 'P') {
            if (pos < p.size()) ++pos;  // one-letter property
        } else if (c == 'g') {
            while (pos < p.size() && (p[pos] == '+' || p[pos] == '-' || (p[pos] >= '0' && p[pos] <= '9'))) ++pos;
        }
        return std::nullopt;
    case 'c':
        pos += std::min<std::size_t>(2, p.size() - pos);
        return std::nullopt;  // a control character
    default:
        break;
    }
    if (c >= '0' && c <= '9') {
        // Outside a class \1 to \9 are back references; \0 and every digit in a class start an
        // octal escape.
        if (!inClass && c != '0') {
            while (pos < p.size() && p[pos] >= '0' && p[pos] <= '9') ++pos;
            return std::nullopt;
        }
        char32_t value = 0;
        for (int i = 0; i < 3 && pos < p.size() && p[pos] >= '0' && p[pos] <= '7'; ++i, ++pos) {
            value = value * 8 + static_cast<char32_t>(p[pos] - '0');
        }
        return value;
    }
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        ++pos;  // a character type or an assertion (\d, \s, \b, \K ...), or a control character
        return std::nullopt;
    }
    return decodeUtf8At(p, pos);  // an escaped punctuation mark or non-ASCII character: itself
}

std::string foldedLetter(char32_t c) {
    const char lower = static_cast<char>(c | 0x20);
    const char upper = static_cast<char>(lower & ~0x20);
    return std::string("[") + lower + upper + "]";
}

// A character matched without case folding (ASCII letters in both cases).
std::string matchedExactly(char32_t code, std::string_view written) {
    if (code < 0x80) return "(?-i:" + foldedLetter(code) + ")";
    return "(?-i:" + std::string(written) + ")";
}

struct ClassItem {
    std::string_view text;
    std::optional<char32_t> low;  // set for a character or a range
    char32_t high = 0;
};

// One character or set of a class at pos; pos moves behind it.
ClassItem readClassAtom(std::string_view p, std::size_t& pos) {
    const std::size_t start = pos;
    ClassItem item;
    if (p.substr(pos, 2) == "[:") {
        const std::size_t end = p.find(":]", pos + 2);
        pos = end == std::string_view::npos ? p.size() : end + 2;
    } else if (p[pos] == '\\') {
        item.low = readEscape(p, pos, true);
    } else {
        item.low = decodeUtf8At(p, pos);
    }
    if (item.low) item.high = *item.low;
    item.text = p.substr(start, pos - start);
    return item;
}

// The other case of the ASCII letters an item holds, as class items.
void appendOtherCase(std::string& out, const ClassItem& item) {
    if (!item.low) return;
    const auto shifted = [&out](char32_t low, char32_t high, char32_t fromBase, char32_t toBase) {
        out += static_cast<char>(low - fromBase + toBase);
        if (high > low) {
            out += '-';
            out += static_cast<char>(high - fromBase + toBase);
        }
    };
    const char32_t low = *item.low;
    const char32_t high = item.high;
    if (low <= U'z' && high >= U'a') shifted(std::max(low, U'a'), std::min(high, U'z'), U'a', U'A');
    if (low <= U'Z' && high >= U'A') shifted(std::max(low, U'A'), std::min(high, U'Z'), U'A', U'a');
}

// The class starting at pos (on "["); pos moves behind its "]". A class that holds one of
// the crossing characters is matched without case folding, with the other case of its ASCII
// letters added; any other class is kept as written.
std::string rewriteClass(std::string_view p, std::size_t& pos) {
    const std::size_t start = pos++;
    const bool negated = pos < p.size() && p[pos] == '^';
    if (negated) ++pos;
    std::vector<ClassItem> items;
    while (pos < p.size() && p[pos] != ']') {
        const std::size_t atomStart = pos;
        ClassItem item = readClassAtom(p, pos);
        if (item.low && pos + 1 < p.size() && p[pos] == '-' && p[pos + 1] != ']') {
            std::size_t after = pos + 1;
            const ClassItem last = readClassAtom(p, after);
            if (last.low) {
                pos = after;
                item.high = *last.low;
                item.text = p.substr(atomStart, pos - atomStart);
            }
        }
        items.push_back(item);
    }
    if (pos >= p.size()) return std::string(p.substr(start));  // unterminated: the engine refuses it
    ++pos;  // "]"
    const bool crosses = std::any_of(items.begin(), items.end(), [](const ClassItem& item) {
        return item.low && rangeCrossesAscii(*item.low, item.high);
    });
    if (!crosses) return std::string(p.substr(start, pos - start));
    std::string out = negated ? "(?-i:[^" : "(?-i:[";
    for (const ClassItem& item : items) out += item.text == "-" ? std::string_view("\\-") : item.text;
    for (const ClassItem& item : items) appendOtherCase(out, item);
    out += "])";
    return out;
}

// The group opening at pos ("(?" or "(*"): its syntax holds names and option letters, which are
// no characters to match, so it is copied as it is.
void copyGroupSyntax(std::string_view p, std::size_t& pos, std::string& out) {
    const std::size_t start = pos;
    pos += 2;
    if (p[start + 1] == '*') {
        skipThrough(p, pos, ')');
    } else if (pos < p.size()) {
        const char c = p[pos];
        if (c == ':' || c == '=' || c == '!' || c == '>' || c == '|') {
            ++pos;
        } else if (c == '<' && pos + 1 < p.size() && (p[pos + 1] == '=' || p[pos + 1] == '!')) {
            pos += 2;
        } else if (c == '<' || (c == 'P' && pos + 1 < p.size() && p[pos + 1] == '<')) {
            skipThrough(p, pos, '>');
        } else if (c == '\'') {
            ++pos;
            skipThrough(p, pos, '\'');
        } else if (c == '#') {
            skipThrough(p, pos, ')');
        } else {
            while (pos < p.size() && p[pos] != ')' && p[pos] != ':') ++pos;
            if (pos < p.size()) ++pos;
        }
    }
    out.append(p.substr(start, pos - start));
}

}  // namespace

std::string restrictCaseFoldingToAscii(std::string_view p) {
    std::string out;
    out.reserve(p.size() + 16);
    std::size_t pos = 0;
    while (pos < p.size()) {
        const char c = p[pos];
        if (c == '\\' && pos + 1 < p.size() && p[pos + 1] == 'Q') {
            // \Q...\E: every character of the run is a literal.
            pos += 2;
            const std::size_t end = p.find("\\E", pos);
            const std::string_view run = p.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
            pos = end == std::string_view::npos ? p.size() : end + 2;
            std::size_t at = 0;
            while (at < run.size()) {
                const std::size_t begin = at;
                const char32_t ch = decodeUtf8At(run, at);
                const std::string_view written = run.substr(begin, at - begin);
                if (crossesAscii(ch)) {
                    out += matchedExactly(ch, written);
                } else {
                    out += "\\Q";
                    out += written;
                    out += "\\E";
                }
            }
        } else if (c == '\\') {
            const std::size_t start = pos;
            const std::optional<char32_t> code = readEscape(p, pos, false);
            const std::string_view written = p.substr(start, pos - start);
            out += code && crossesAscii(*code) ? matchedExactly(*code, written) : std::string(written);
        } else if (c == '[') {
            out += rewriteClass(p, pos);
        } else if (c == '(' && pos + 1 < p.size() && (p[pos + 1] == '?' || p[pos + 1] == '*')) {
            copyGroupSyntax(p, pos, out);
        } else {
            const std::size_t start = pos;
            const char32_t ch = decodeUtf8At(p, pos);
            const std::string_view written = p.substr(start, pos - start);
            out += crossesAscii(ch) ? matchedExactly(ch, written) : std::string(written);
        }
    }
    return out;
}

}  // namespace tarvo
