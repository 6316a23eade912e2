// The small JSON object builder used for result fields. It behaves like a script object that
// is assigned with "o.<key> = '<value>'" and written by a json2-style writer: keys must be valid
// member expressions, nested members need an existing parent object, and values are always
// texts. A backslash that starts a \uXXXX escape is written raw (the reader decodes it); every
// other backslash is written as "\\", so the text stays valid JSON.
#include "api/json_object_builder.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/ascii_digits.h"
#include "core/text_codec.h"

namespace tarvo {

namespace {

using Json = nlohmann::ordered_json;

// Limit checked by load before parsing. It bounds the recursion of fillNode and writeNode, and set
// adds only texts, so the tree cannot become deeper afterwards.
constexpr std::size_t kMaxDepth = 512;
// Takes the place of surrogate codes, which have no UTF-8 form.
constexpr char32_t kBadChar = 0xFFFD;

// ---- identifiers -------------------------------------------------------------------------

struct Range {
    // Both ends belong to the range. Entries must stay in ascending order without overlap, because
    // isIdentifierPart stops at the first range that starts beyond the character.
    char32_t first;
    char32_t last;
};

// Non-ASCII characters that cannot stand in an identifier: punctuation, symbols, spaces,
// format characters, private use and non-characters of the blocks where field names live.
// Every other non-ASCII character (letters of all scripts, CJK ideographs) is accepted.
constexpr Range kNotIdentifier[] = {
    {0x0080, 0x00A9}, {0x00AB, 0x00B4}, {0x00B6, 0x00B9}, {0x00BB, 0x00BF}, {0x00D7, 0x00D7},
    {0x00F7, 0x00F7}, {0x02C2, 0x02C5}, {0x02D2, 0x02DF}, {0x02E5, 0x02EB}, {0x037E, 0x037E},
    {0x0387, 0x0387}, {0x055A, 0x055F}, {0x0589, 0x058A}, {0x0600, 0x060F}, {0x061B, 0x061F},
    {0x066A, 0x066D}, {0x06D4, 0x06D4}, {0x070F, 0x070F}, {0x0964, 0x0965}, {0x0E3F, 0x0E3F},
    {0x0E4F, 0x0E4F}, {0x0E5A, 0x0E5B}, {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180E, 0x180E},
    {0x2000, 0x203E}, {0x2041, 0x2053}, {0x2055, 0x2070}, {0x2072, 0x207E}, {0x2080, 0x208F},
    {0x209D, 0x2101}, {0x2103, 0x2106}, {0x2108, 0x2109}, {0x2114, 0x2114}, {0x2116, 0x2118},
    {0x211E, 0x2123}, {0x2125, 0x2125}, {0x2127, 0x2127}, {0x2129, 0x2129}, {0x212E, 0x212E},
    {0x213A, 0x213B}, {0x2140, 0x2144}, {0x214A, 0x214D}, {0x214F, 0x215F}, {0x2189, 0x2BFF},
    {0x2CE5, 0x2CEA}, {0x2CF9, 0x2CFF}, {0x2E00, 0x2E7F}, {0x2E80, 0x2FFF}, {0x3000, 0x3004},
    {0x3008, 0x3020}, {0x3030, 0x3030}, {0x3036, 0x3037}, {0x303D, 0x303F}, {0x309B, 0x309C},
    {0x30A0, 0x30A0}, {0x30FB, 0x30FB}, {0x3190, 0x319F}, {0x31C0, 0x31EF}, {0x3200, 0x33FF},
    {0x4DC0, 0x4DFF}, {0xA490, 0xA4CF}, {0xA4FE, 0xA4FF}, {0xA60D, 0xA60F}, {0xA700, 0xA716},
    {0xA720, 0xA721}, {0xA789, 0xA78A}, {0xD800, 0xF8FF}, {0xFD3E, 0xFD3F}, {0xFDFC, 0xFDFF},
    {0xFE10, 0xFE1F}, {0xFE30, 0xFE32}, {0xFE35, 0xFE4C}, {0xFE50, 0xFE6F}, {0xFEFF, 0xFEFF},
    {0xFF01, 0xFF0F}, {0xFF1A, 0xFF20}, {0xFF3B, 0xFF3E}, {0xFF40, 0xFF40}, {0xFF5B, 0xFF65},
    {0xFFE0, 0xFFFF}, {0x1D000, 0x1D3FF}, {0x1F000, 0x1FBFF}, {0xE0000, 0x10FFFF},
};


// ASCII has its own short rule, and the table decides the rest. U+00AA lies between the first two
// ranges and is accepted as soon as the second one is seen to start later. U+FFFD falls into the
// range from U+FFE0 and is refused.
bool isIdentifierPart(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || isAsciiDigit(c) || c == '_' || c == '$';
    }
    for (const Range& range : kNotIdentifier) {
        if (c < range.first) return true;  // the table is sorted
        if (c <= range.last) return false;
    }
    return true;
}

// Full-width digits lie in a gap of the table, so they count as identifier parts and must be
// excluded here by hand.
bool isIdentifierStart(char32_t c) {
    const bool fullWidthDigit = c >= 0xFF10 && c <= 0xFF19;
    return isIdentifierPart(c) && !isAsciiDigit(c) && !fullWidthDigit;
}

// ---- member expressions ------------------------------------------------------------------

unsigned hexDigit(char c) {
    // Callers must have checked the character with isAsciiHexDigit, since anything outside 0-9 and
    // a-f is computed as if it were A-F.
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
    return static_cast<unsigned>(c - 'A' + 10);
}

// A quoted name inside brackets: decodes the literal starting at pos (on the quote) and moves
// pos behind the closing quote. Line breaks and a missing closing quote make it invalid.
std::optional<std::string> quotedName(std::string_view key, std::size_t& pos) {
    // The opening quote decides which character ends the name, so the other kind of quote may
    // appear inside unescaped.
    const char quote = key[pos++];
    std::string name;
    while (pos < key.size()) {
        const char c = key[pos];
        if (c == quote) {
            ++pos;
            return name;
        }
        if (c == '\n' || c == '\r') return std::nullopt;
        if (c != '\\') {
            name += c;
            ++pos;
            continue;
        }
        // A backslash as the last character of the key has nothing to escape.
        if (++pos >= key.size()) return std::nullopt;
        const char e = key[pos++];
        switch (e) {
        case 'b': name += '\b'; break;
        case 'f': name += '\f'; break;
        case 'n': name += '\n'; break;
        case 'r': name += '\r'; break;
        case 't': name += '\t'; break;
        case 'v': name += '\v'; break;
        // A backslash before a line break is refused too, so a name cannot be continued on the
        // next line.
        case '\n':
        case '\r': return std::nullopt;
        case 'x':
            // The length is checked before the digits are read. "\x41" gives 4 * 16 + 1 = 65, the
            // letter A.
            if (pos + 2 > key.size() || !isAsciiHexDigit(key[pos]) || !isAsciiHexDigit(key[pos + 1])) return std::nullopt;
            appendUtf8(name, hexDigit(key[pos]) * 16 + hexDigit(key[pos + 1]));
            pos += 2;
            break;
        case 'u': {
            // Exactly four hex digits are required. A shorter or malformed escape makes the whole
            // key invalid.
            if (pos + 4 > key.size()) return std::nullopt;
            char32_t code = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                if (!isAsciiHexDigit(key[pos + i])) return std::nullopt;
                code = code * 16 + hexDigit(key[pos + i]);
            }
            pos += 4;
            appendUtf8(name, code >= 0xD800 && code <= 0xDFFF ? kBadChar : code);
            break;
        }
        default:
            if (e >= '0' && e <= '7') {
                unsigned code = static_cast<unsigned>(e - '0');
                // A first digit up to 3 allows two more, any other only one, which keeps the code
                // at 255 or below. "\101" gives 65, while "\477" reads as "\47" (39, an
                // apostrophe) followed by a plain 7.
                const std::size_t maxDigits = e <= '3' ? 2 : 1;
                for (std::size_t i = 0; i < maxDigits && pos < key.size() && key[pos] >= '0' && key[pos] <= '7'; ++i) {
                    code = code * 8 + static_cast<unsigned>(key[pos++] - '0');
                }
                appendUtf8(name, code);
            } else {
                // Any other escaped character stands for itself, including quotes and the
                // backslash. Of a multi-byte character only the first byte is taken here, and the
                // next rounds copy the rest.
                name += e;
            }
        }
    }
    return std::nullopt;
}

// A numeric index: decimal integers (a leading 0 reads as octal when every digit allows it)
// and decimal fractions; the member name is the number's text.
std::optional<std::string> numericName(std::string_view key, std::size_t& pos) {
    // Collects only digits and dots. A sign or an exponent ends the literal, and bracketName then
    // refuses the key because no "]" follows.
    const std::size_t begin = pos;
    while (pos < key.size() && (isAsciiDigit(static_cast<unsigned char>(key[pos])) || key[pos] == '.')) ++pos;
    const std::string_view literal = key.substr(begin, pos - begin);
    if (literal.find('.') == std::string_view::npos) {
        // "010" is octal and names the member "8". "019" contains a 9, so it is read as decimal
        // and names "19".
        if (literal.size() > 1 && literal[0] == '0' && literal.find_first_of("89") == std::string_view::npos) {
            std::uint64_t value = 0;
            for (char c : literal.substr(1)) {
                // Checked before each multiplication, so the value stays far below the 64-bit
                // limit.
                if (value > (1ULL << 50)) return std::nullopt;
                value = value * 8 + static_cast<unsigned>(c - '0');
            }
            return std::to_string(value);
        }
        const std::size_t first = literal.find_first_not_of('0');
        // Reached only for a single "0", since longer runs of zeros take the octal branch.
        if (first == std::string_view::npos) return std::string("0");
        // Up to 15 significant digits are exact in a double, so the digits can serve as the
        // number's text. Longer ones are refused instead of rounded.
        if (literal.size() - first > 15) return std::nullopt;
        return std::string(literal.substr(first));
    }
    double value = 0;
    const auto result = std::from_chars(literal.data(), literal.data() + literal.size(), value);
    // The whole literal must be consumed: "1.2.3" stops after 1.2 and is refused, as is a lone
    // dot.
    if (result.ec != std::errc() || result.ptr != literal.data() + literal.size()) return std::nullopt;
    // A whole value loses its fraction, so [1.0] and [1] name the same member. The bound keeps the
    // conversion to an integer exact.
    if (std::trunc(value) == value && value < 1e15) return std::to_string(static_cast<std::uint64_t>(value));
    char buffer[64];
    // Writes the shortest text that reads back as the same double, so "2.50" and "2.5" both name
    // "2.5".
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (written.ec != std::errc()) return std::nullopt;
    return std::string(buffer, written.ptr);
}

// Expects pos on "[" and leaves it behind "]". The content must be a quoted name or a number with
// no blanks around it, so [a] and [ 0 ] are refused.
std::optional<std::string> bracketName(std::string_view key, std::size_t& pos) {
    ++pos;  // "["
    std::optional<std::string> name;
    if (pos < key.size() && (key[pos] == '\'' || key[pos] == '"')) {
        name = quotedName(key, pos);
    } else if (pos < key.size() && (isAsciiDigit(static_cast<unsigned char>(key[pos])) || key[pos] == '.')) {
        name = numericName(key, pos);
    }
    if (!name || pos >= key.size() || key[pos] != ']') return std::nullopt;
    ++pos;
    return name;
}

// Reads up to the next "." or "[" and leaves pos there. Escapes are not decoded in this form,
// because a backslash is no identifier character.
std::optional<std::string> identifier(std::string_view key, std::size_t& pos) {
    const std::size_t begin = pos;
    bool first = true;
    while (pos < key.size() && key[pos] != '.' && key[pos] != '[') {
        const char32_t c = decodeUtf8At(key, pos);  // an invalid byte reads as U+FFFD, which is refused
        if (first ? !isIdentifierStart(c) : !isIdentifierPart(c)) return std::nullopt;
        first = false;
    }
    // An empty piece is an error, which covers the empty key, a leading or trailing dot, and
    // "a..b".
    if (pos == begin) return std::nullopt;
    return std::string(key.substr(begin, pos - begin));
}

// The member names along a key: "a.b", "[0]", "['x-y'].z" and so on.
std::optional<std::vector<std::string>> memberChain(std::string_view key) {
    // For a['x-y'][010] the chain becomes a, x-y, 8. The result has at least one name, which set
    // relies on when it takes the last.
    std::vector<std::string> chain;
    std::size_t pos = 0;
    std::optional<std::string> name = !key.empty() && key[0] == '[' ? bracketName(key, pos) : identifier(key, pos);
    if (!name) return std::nullopt;
    chain.push_back(std::move(*name));
    while (pos < key.size()) {
        // A dot must be followed by an identifier, so "a.[0]" fails: identifier finds nothing
        // before the bracket.
        if (key[pos] == '.') {
            ++pos;
            name = identifier(key, pos);
        } else if (key[pos] == '[') {
            name = bracketName(key, pos);
        } else {
            // Only a bracket can lead here, since an identifier stops at "." or "[" or the end.
            // "[0]a" is an example.
            return std::nullopt;
        }
        if (!name) return std::nullopt;
        chain.push_back(std::move(*name));
    }
    return chain;
}

// ---- values ------------------------------------------------------------------------------

struct Node {
    // A new node is an empty object until its creator sets another kind.
    enum class Kind { Object, Text, Literal } kind = Kind::Object;
    std::string text;  // Text: the value; Literal: its JSON text (numbers, true, false, null, arrays)
    // Kept in insertion order, which is the order of the output. Each child is allocated on its
    // own, so references to nodes stay valid while the vector grows.
    std::vector<std::pair<std::string, std::unique_ptr<Node>>> members;
    // Maps a name to its position in members. slot extends both together and nothing removes
    // entries, so the positions stay right.
    std::unordered_map<std::string, std::size_t> index;

    // Never creates anything, which lets set tell a missing parent from an existing one.
    Node* find(const std::string& name) const {
        const auto found = index.find(name);
        return found == index.end() ? nullptr : members[found->second].second.get();
    }
    // Returns the existing node with its content and place unchanged, or appends an empty one.
    // Callers that replace a value must reset the node themselves.
    Node& slot(const std::string& name) {
        const auto found = index.find(name);
        if (found != index.end()) return *members[found->second].second;
        index.emplace(name, members.size());
        members.emplace_back(name, std::make_unique<Node>());
        return *members.back().second;
    }
};

bool mustEscape(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x600 && c <= 0x604) || c == 0x70F ||
           c == 0x17B4 || c == 0x17B5 || (c >= 0x200C && c <= 0x200F) || (c >= 0x2028 && c <= 0x202F) ||
           (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF0 && c <= 0xFFFF);
}

// True for a backslash, "u" and four hex digits at the start of the text.
bool startsUnicodeEscape(std::string_view text) {
    if (text.size() < 6 || text[0] != '\\' || text[1] != 'u') return false;
    for (std::size_t i = 2; i < 6; ++i) {
        if (!isAsciiHexDigit(text[i])) return false;
    }
    return true;
}

void writeQuoted(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t begin = pos;
        const char32_t c = decodeUtf8At(text, pos);
        switch (c) {
        // Here continue goes on with the next character of the loop and skips the general handling
        // below.
        case '"': out += "\\\""; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        default: break;
        }
        if (c == '\\') {
            // A \uXXXX escape in the value is kept for the reader to decode; any other
            // backslash is the character itself.
            out += startsUnicodeEscape(text.substr(begin)) ? "\\" : "\\\\";
        } else if (mustEscape(c)) {
            out += "\\u";
            // Takes the four hex digits from the highest down: U+00AD gives 0, 0, a, d.
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(c >> shift) & 0xF];
        } else {
            out += text.substr(begin, pos - begin);
        }
    }
    out += '"';
}

void writeNode(std::string& out, const Node& node) {
    if (node.kind == Node::Kind::Text) {
        writeQuoted(out, node.text);
        return;
    }
    // The text is already JSON from fillNode, and quoting it would turn a number or an array into
    // a string.
    if (node.kind == Node::Kind::Literal) {
        out += node.text;
        return;
    }
    out += '{';
    bool first = true;
    for (const auto& [name, child] : node.members) {
        if (!first) out += ',';
        first = false;
        writeQuoted(out, name);
        out += ':';
        writeNode(out, *child);
    }
    out += '}';
}

// Expects a fresh node. Objects become nodes of their own, so set can reach their members.
void fillNode(Node& node, const Json& value) {
    if (value.is_object()) {
        node.kind = Node::Kind::Object;
        for (const auto& item : value.items()) fillNode(node.slot(item.key()), item.value());
    } else if (value.is_string()) {
        node.kind = Node::Kind::Text;
        node.text = value.get_ref<const std::string&>();
    } else {
        // Arrays are kept as one piece of compact JSON text, so set can replace a whole array but
        // cannot address its elements.
        node.kind = Node::Kind::Literal;
        node.text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// Counts brackets without checking that they match, so it can run before the parser. {"a":[{}]}
// gives 3, and brackets inside strings do not count.
std::size_t nestingDepth(std::string_view text) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

struct JsonObjectBuilder::Impl {
    Node root;
};

JsonObjectBuilder::JsonObjectBuilder() : impl_(std::make_unique<Impl>()) {}
JsonObjectBuilder::~JsonObjectBuilder() = default;

// Replaces the old content even when it fails, and the builder is then an empty object.
bool JsonObjectBuilder::load(std::string_view jsonText) {
    impl_->root = Node{};
    try {
        const std::string text = sanitizeUtf8(jsonText);
        if (nestingDepth(text) > kMaxDepth) return false;
        // With exceptions switched off, a syntax error yields a discarded value, which the object
        // test below refuses.
        const Json value = Json::parse(text, nullptr, false);
        if (!value.is_object()) return false;
        fillNode(impl_->root, value);
        return true;
    } catch (const std::exception&) {
        // fillNode may have stopped halfway, so the partial tree is dropped.
        impl_->root = Node{};
        return false;
    }
}

bool JsonObjectBuilder::set(std::string_view key, std::string_view value) {
    try {
        // The whole key is parsed before the tree is touched, so an invalid key changes nothing.
        const std::optional<std::vector<std::string>> chain = memberChain(key);
        if (!chain) return false;
        Node* parent = &impl_->root;
        for (std::size_t i = 0; i + 1 < chain->size(); ++i) {
            parent = parent->find((*chain)[i]);
            // A text, number or array cannot take members: after setting "a" to a text, setting
            // "a.b" returns false.
            if (parent == nullptr || parent->kind != Node::Kind::Object) return false;
        }
        Node& target = parent->slot(chain->back());
        // Drops whatever was there, including a whole object with its members, while the name
        // keeps its place in the output.
        target = Node{};
        target.kind = Node::Kind::Text;
        target.text = std::string(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Writes compact JSON and changes nothing, so it can be called between calls of set. Without any
// members the result is {}.
std::string JsonObjectBuilder::toJson() const {
    std::string out;
    writeNode(out, impl_->root);
    return out;
}

}  // namespace tarvo
