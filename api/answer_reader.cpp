// The direct read is a validating scanner for a subset of JSON. Inside the subset it accepts
// exactly what the JSON parser behind JsonDocument accepts and keeps the same member (a name
// given twice takes its last value); outside it (exponents, integer parts beyond 18 digits,
// escaped member names, \u escapes not followed by four hex digits, control characters, the
// bytes JsonDocument uses as stand-ins, deep nesting, anything malformed) it gives up and the
// answer is read through JsonDocument, so malformed answers need no rules of their own here.
#include "api/answer_reader.h"

#include <algorithm>

#include "api/json_blanks.h"
#include "api/json_document.h"
#include "core/ascii_digits.h"
#include "core/text_codec.h"

namespace tarvo {

namespace {

constexpr int kMaxDepth = 64;
constexpr std::size_t kMaxIntegerDigits = 18;

enum class Kind { Missing, String, Unsigned, True, False, Null, Other };

struct Found {
    Kind kind = Kind::Missing;
    std::string_view raw;  // a string's bytes between the quotes, or a number's digits
};


class Scanner {
public:
    Scanner(std::string_view text, std::span<const EntryMember> wanted, std::span<Found> found)
        : text_(text), wanted_(wanted), found_(found) {}

    // True when the whole text is one object of the subset; found_ then holds the members.
    bool document() {
        if (!topObject()) return false;
        blanks();
        if (at_ != text_.size()) return false;
        // Non-ASCII bytes are only taken inside strings, and only in well-formed UTF-8 without
        // the characters JsonDocument reserves for itself.
        return !sawNonAscii_ || (isValidUtf8(text_) && text_.find('\xF4') == std::string_view::npos);
    }

private:
    void blanks() {
        while (at_ < text_.size() && isJsonBlank(text_[at_])) ++at_;
    }

    bool next(char expected) {
        blanks();
        if (at_ >= text_.size() || text_[at_] != expected) return false;
        ++at_;
        return true;
    }

    char peek() {
        blanks();
        return at_ < text_.size() ? text_[at_] : '\0';
    }

    // A string at the cursor; `raw` receives its bytes between the quotes.
    bool string(std::string_view& raw) {
        if (!next('"')) return false;
        const std::size_t begin = at_;
        while (at_ < text_.size()) {
            const unsigned char c = static_cast<unsigned char>(text_[at_]);
            if (c == '"') {
                raw = text_.substr(begin, at_ - begin);
                ++at_;
                return true;
            }
            if (c < 0x20) return false;
            if (c >= 0x80) sawNonAscii_ = true;
            if (c == '\\') {
                if (at_ + 1 >= text_.size()) return false;
                const char e = text_[at_ + 1];
                if (e == 'u') {
                    if (at_ + 6 > text_.size()) return false;
                    for (std::size_t i = at_ + 2; i < at_ + 6; ++i)
                        if (!isAsciiHexDigit(text_[i])) return false;
                    at_ += 6;
                    continue;
                }
                if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't')
                    return false;
                at_ += 2;
                continue;
            }
            ++at_;
        }
        return false;
    }

    // A number at the cursor: -?(0|[1-9][0-9]*)(.[0-9]+)? with at most 18 integer digits.
    // `plainUnsigned` tells a number without sign and fraction.
    bool number(std::string_view& raw, bool& plainUnsigned) {
        blanks();
        const std::size_t begin = at_;
        const bool negative = at_ < text_.size() && text_[at_] == '-';
        if (negative) ++at_;
        const std::size_t digitsBegin = at_;
        while (at_ < text_.size() && isAsciiDigit(text_[at_])) ++at_;
        const std::size_t digits = at_ - digitsBegin;
        if (digits == 0 || digits > kMaxIntegerDigits) return false;
        if (digits > 1 && text_[digitsBegin] == '0') return false;
        bool fraction = false;
        if (at_ < text_.size() && text_[at_] == '.') {
            fraction = true;
            const std::size_t fractionBegin = ++at_;
            while (at_ < text_.size() && isAsciiDigit(text_[at_])) ++at_;
            if (at_ == fractionBegin) return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) return false;
        raw = text_.substr(begin, at_ - begin);
        plainUnsigned = !negative && !fraction;
        return true;
    }

    bool word(std::string_view literal) {
        blanks();
        if (text_.substr(at_, literal.size()) != literal) return false;
        at_ += literal.size();
        return true;
    }

    // Any value, checked and passed over; `found` (when given) records what it was.
    bool value(int depth, Found* found) {
        if (depth > kMaxDepth) return false;
        const char c = peek();
        Found seen;
        bool ok = false;
        switch (c) {
        case '"':
            seen.kind = Kind::String;
            ok = string(seen.raw);
            break;
        case '{':
            seen.kind = Kind::Other;
            ok = object(depth + 1, nullptr);
            break;
        case '[':
            seen.kind = Kind::Other;
            ok = array(depth + 1, nullptr);
            break;
        case 't':
            seen.kind = Kind::True;
            ok = word("true");
            break;
        case 'f':
            seen.kind = Kind::False;
            ok = word("false");
            break;
        case 'n':
            seen.kind = Kind::Null;
            ok = word("null");
            break;
        default: {
            if (c != '-' && !isAsciiDigit(c)) return false;
            bool plainUnsigned = false;
            ok = number(seen.raw, plainUnsigned);
            seen.kind = plainUnsigned ? Kind::Unsigned : Kind::Other;
            break;
        }
        }
        if (ok && found) *found = seen;
        return ok;
    }

    // An object; with `list` given, the wanted members of that list are recorded from it.
    bool object(int depth, const std::string_view* list) {
        if (depth > kMaxDepth || !next('{')) return false;
        if (peek() == '}') return next('}');
        for (;;) {
            std::string_view name;
            if (!string(name) || name.find('\\') != std::string_view::npos || !next(':')) return false;
            auto isWanted = [&](const EntryMember& w) { return list && w.list == *list && w.member == name; };
            const bool recorded = std::any_of(wanted_.begin(), wanted_.end(), isWanted);
            Found seen;
            if (!value(depth, recorded ? &seen : nullptr)) return false;
            // The same member may be wanted twice; every copy takes the last value.
            for (std::size_t i = 0; recorded && i < wanted_.size(); ++i)
                if (isWanted(wanted_[i])) found_[i] = seen;
            if (peek() == ',') {
                ++at_;
                continue;
            }
            return next('}');
        }
    }

    // An array; with `list` given, its first element's wanted members are recorded.
    bool array(int depth, const std::string_view* list) {
        if (depth > kMaxDepth || !next('[')) return false;
        if (peek() == ']') return next(']');
        for (bool first = true;; first = false) {
            if (first && list && peek() == '{') {
                if (!object(depth + 1, list)) return false;
            } else if (!value(depth, nullptr)) {
                return false;
            }
            if (peek() == ',') {
                ++at_;
                continue;
            }
            return next(']');
        }
    }

    // The answer's own object: a member named like a wanted list is read as that list. A later
    // member of the same name replaces it, as in JsonDocument.
    bool topObject() {
        if (!next('{')) return false;
        if (peek() == '}') return next('}');
        for (;;) {
            std::string_view name;
            if (!string(name) || name.find('\\') != std::string_view::npos || !next(':')) return false;
            bool isList = false;
            for (std::size_t i = 0; i < wanted_.size(); ++i) {
                if (wanted_[i].list != name) continue;
                isList = true;
                found_[i] = Found{};
            }
            if (isList && peek() == '[') {
                if (!array(1, &name)) return false;
            } else if (!value(1, nullptr)) {
                return false;
            }
            if (peek() == ',') {
                ++at_;
                continue;
            }
            return next('}');
        }
    }

    std::string_view text_;
    std::span<const EntryMember> wanted_;
    std::span<Found> found_;
    std::size_t at_ = 0;
    bool sawNonAscii_ = false;
};

// A string's text as JsonDocument gives it: escapes decoded, except \uXXXX, which stays as
// its six characters.
std::string decodedString(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t copied = 0;
    for (std::size_t at = raw.find('\\'); at != std::string_view::npos; at = raw.find('\\', at)) {
        out.append(raw.substr(copied, at - copied));
        const char e = raw[at + 1];
        switch (e) {
        case 'u': out.append(raw.substr(at, 6)); break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: out += e; break;  // " \ /
        }
        at += e == 'u' ? 6 : 2;
        copied = at;
    }
    out.append(raw.substr(copied));
    return out;
}

}  // namespace

std::optional<std::vector<std::string>> readEntryMembersDirectly(std::string_view answer,
                                                                 std::span<const EntryMember> wanted) {
    std::vector<Found> found(wanted.size());
    if (!Scanner(trimJsonBlanks(answer), wanted, found).document()) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(found.size());
    for (const Found& f : found) {
        switch (f.kind) {
        case Kind::Missing:
        case Kind::Null: texts.emplace_back(); break;
        case Kind::String: texts.push_back(decodedString(f.raw)); break;
        case Kind::Unsigned: texts.emplace_back(f.raw); break;
        case Kind::True: texts.emplace_back("true"); break;
        case Kind::False: texts.emplace_back("false"); break;
        case Kind::Other: return std::nullopt;  // negative and fractional numbers, objects, arrays
        }
    }
    return texts;
}

std::vector<std::string> readEntryMembers(std::string_view answer, std::span<const EntryMember> wanted) {
    if (std::optional<std::vector<std::string>> texts = readEntryMembersDirectly(answer, wanted)) return *std::move(texts);
    JsonDocument document;
    document.load(answer);
    std::vector<std::string> texts;
    texts.reserve(wanted.size());
    for (const EntryMember& w : wanted) {
        std::string path = "//";
        path.append(w.list).append("[1].").append(w.member);
        texts.push_back(document.text(path));
    }
    return texts;
}

}  // namespace tarvo
