// JsonDocument on nlohmann's ordered_json. Loading goes through a small SAX builder so that
// nesting depth is bounded (the library's writer and copy recurse), undecoded \u escapes can be
// carried through the parser, and integers too long for 64 bits keep their exact digits.
#include "api/json_document.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <exception>
#include <optional>
#include <unordered_map>

#include "api/json_blanks.h"
#include "api/number_text.h"
#include "core/text_codec.h"

namespace tarvo {

namespace {

using Json = nlohmann::ordered_json;

// Deepest nesting a loaded text may have. DomBuilder::open stops the parse at the 513th open
// container, so the recursive copy in object() and the dump in text() and toJson() go at most this
// deep.
constexpr std::size_t kMaxDepth = 512;
// Up to this size a plain scan finds a duplicate name. The 17th member of an object is the first
// one looked up through the hash index.
constexpr std::size_t kIndexedMembers = 16;

// Undecoded \u escapes. The parser always decodes \uXXXX, so before parsing every "\u" inside
// a string literal becomes the sentinel U+10FFFD and the parser keeps the four hex digits as
// plain characters; a sentinel already in the text is marked with U+10FFFC. Reading a text
// back turns the marks around: U+10FFFC + c gives c, a lone U+10FFFD gives "\u".
namespace escape_keeper {

// Both marks are valid UTF-8 of four bytes starting with F4, so the parser lets them through, and
// a search for that one byte is enough to rule them out.
constexpr std::string_view kEscape = "\xF4\x8F\xBF\xBD";  // U+10FFFD stands for "\u"
constexpr std::string_view kQuote = "\xF4\x8F\xBF\xBC";   // U+10FFFC: the next character is literal

// May answer true for a text without a real escape, such as an escaped backslash followed by "u"
// or another character from U+100000 upwards. That costs only an extra copy, because protect
// leaves such places as they are.
bool needed(std::string_view text) {
    return text.find("\\u") != std::string_view::npos || text.find('\xF4') != std::string_view::npos;
}

std::string protect(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 16);
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!inString) {
            inString = c == '"';
            out += c;
            continue;
        }
        if (c == '"') {
            inString = false;
            out += c;
        } else if (c == '\\' && i + 1 < text.size()) {
            if (text[i + 1] == 'u') {
                out += kEscape;
            } else {
                out += c;
                out += text[i + 1];
            }
            ++i;
        } else if (text.substr(i, 4) == kEscape || text.substr(i, 4) == kQuote) {
            out += kQuote;
            out += text.substr(i, 4);
            i += 3;
        } else {
            out += c;
        }
    }
    return out;
}

// Undoes protect on one parsed name or text. It must run only on texts that went through protect,
// since it gives both sentinels a special meaning.
std::string restore(const std::string& text) {
    if (text.find('\xF4') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view rest = std::string_view(text).substr(i);
        // The mark is tested before the sentinel, so a marked U+10FFFD is copied as a character
        // and skipped whole. Eight bytes are needed: four for the mark and four for the character
        // it covers.
        if (rest.starts_with(kQuote) && rest.size() >= 8) {
            out += rest.substr(4, 4);
            i += 7;
        } else if (rest.starts_with(kEscape)) {
            out += "\\u";
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace escape_keeper


// Accepts an optional minus and at least one digit. "-12" passes, while "-", "1.0" and "1e30" do
// not.
bool isIntegerLexeme(std::string_view s) {
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

// Builds the document from parser events. Texts pass through the escape keeper, which turns
// the sentinels of the pre-pass back into "\u".
class DomBuilder : public nlohmann::json_sax<Json> {
public:
    // restoreEscapes must be true exactly when the input went through protect.
    explicit DomBuilder(bool restoreEscapes) : restore_(restoreEscapes) {}

    // Empties the builder's root, so call it once, after sax_parse has succeeded.
    Json takeRoot() { return std::move(root_); }

    // As in the other value events, false from a handler makes the parser stop, and sax_parse then
    // returns false.
    bool null() override { return add(Json(nullptr)) != nullptr; }
    bool boolean(bool value) override { return add(Json(value)) != nullptr; }
    bool number_integer(number_integer_t value) override { return add(Json(value)) != nullptr; }
    bool number_unsigned(number_unsigned_t value) override { return add(Json(value)) != nullptr; }
    // The library also reports integers here when they fit neither 64-bit type.
    // 18446744073709551616 is therefore stored as a string: text() returns its digits, number()
    // converts them, and toJson() writes them in quotes.
    bool number_float(number_float_t value, const string_t& lexeme) override {
        // A whole number beyond 64 bits would lose digits as a double; keep its digits as text.
        if (isIntegerLexeme(lexeme)) return add(Json(lexeme)) != nullptr;
        return add(Json(value)) != nullptr;
    }
    bool string(string_t& value) override { return add(Json(text(value))) != nullptr; }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override { return open(Json::object()); }
    // One pending name is enough for all levels, because open() stores a nested container under
    // this name before the inner names overwrite it.
    bool key(string_t& name) override {
        key_ = text(name);
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    // Refusing here ends the parse with a false result instead of an exception.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    std::string text(const std::string& raw) const {
        return restore_ ? escape_keeper::restore(raw) : raw;
    }

    // The depth is checked before anything is stored. The pointer kept on the stack is the
    // container's place inside its parent, so later events fill it there without a copy.
    bool open(Json container) {
        if (stack_.size() >= kMaxDepth) return false;
        Json* stored = add(std::move(container));
        if (stored == nullptr) return false;
        stack_.push_back({stored, {}});
        return true;
    }

    // Adds a value to the innermost open container; pointers to the open containers stay valid
    // because only the innermost one grows.
    Json* add(Json value) {
        // With no container open the value is the root, and started_ makes a second root fail. A
        // scalar root is accepted here and refused later by load.
        if (stack_.empty()) {
            if (started_) return nullptr;
            started_ = true;
            root_ = std::move(value);
            return &root_;
        }
        Open& open = stack_.back();
        Json& parent = *open.container;
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        // The object's own lookup is a linear scan; a duplicate name keeps its first place and
        // takes the last value. Small objects are searched directly, larger ones through an
        // index built when they grow past kIndexedMembers.
        auto& members = static_cast<Json::object_t::Container&>(parent.get_ref<Json::object_t&>());
        // A position equal to the size means "not found" in both searches below.
        std::size_t seen = members.size();
        if (members.size() < kIndexedMembers) {
            for (std::size_t i = 0; i < members.size(); ++i) {
                if (members[i].first == key_) {
                    seen = i;
                    break;
                }
            }
        } else {
            // Built once for each large object and kept up to date by the try_emplace below.
            if (open.index.empty()) {
                for (std::size_t i = 0; i < members.size(); ++i) open.index.try_emplace(members[i].first, i);
            }
            // One call either finds the old position or records the new one. With 16 members and a
            // new name it yields 16, which is where the append below puts the member.
            seen = open.index.try_emplace(key_, members.size()).first->second;
        }
        // {"a":1,"b":2,"a":3} becomes {"a":3,"b":2}.
        if (seen < members.size()) {
            members[seen].second = std::move(value);
            return &members[seen].second;
        }
        // Appending to the underlying vector avoids the name scan of the object's own insert. The
        // search above has already shown that the name is new.
        members.emplace_back(key_, std::move(value));
        return &members.back().second;
    }

    struct Open {
        Json* container;
        std::unordered_map<std::string, std::size_t> index;  // member name -> position (objects)
    };

    bool restore_;
    bool started_ = false;
    Json root_;
    std::vector<Open> stack_;
    std::string key_;
};

// One step of a path: a member name followed by zero or more 1-based indexes.
struct PathStep {
    // A view into the caller's path, so a step must not outlive that string.
    std::string_view name;
    std::vector<std::size_t> indexes;  // 0 stands for an index that can address nothing
};

// Strips [n] groups from the right end, which collects them in reverse: "a[2][3]" yields 3, then
// 2, and is turned back to 2, 3. A group that is empty or not numeric stops the stripping and
// stays in the name, so "a[x]" names a member called "a[x]".
PathStep parseStep(std::string_view segment) {
    PathStep step;
    std::vector<std::size_t> reversed;
    while (segment.size() >= 3 && segment.back() == ']') {
        const std::size_t open = segment.rfind('[');
        if (open == std::string_view::npos) break;
        const std::string_view digits = segment.substr(open + 1, segment.size() - open - 2);
        if (digits.empty()) break;
        std::size_t value = 0;
        bool numeric = true;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                numeric = false;
                break;
            }
            // The reset keeps a long digit run from overflowing. Numbers of up to 12 digits never
            // reach it and stay exact.
            value = value > 100000000000ULL ? 0 : value * 10 + static_cast<std::size_t>(c - '0');
        }
        if (!numeric) break;
        // Digits added after a reset could form a small, wrong index, so the length decides.
        // Leading zeros count too: an index written with 13 digits addresses nothing.
        if (digits.size() > 12) value = 0;
        reversed.push_back(value);
        segment = segment.substr(0, open);
    }
    step.name = segment;
    step.indexes.assign(reversed.rbegin(), reversed.rend());
    return step;
}

// Returns at least one step even for an empty path, which setText relies on when it takes the last
// one. Empty segments are kept, so "a..b" has a middle step with an empty name.
std::vector<PathStep> parsePath(std::string_view path) {
    std::vector<PathStep> steps;
    std::size_t begin = 0;
    while (true) {
        const std::size_t dot = path.find('.', begin);
        steps.push_back(parseStep(path.substr(begin, dot == std::string_view::npos ? dot : dot - begin)));
        if (dot == std::string_view::npos) break;
        begin = dot + 1;
    }
    return steps;
}

// A template, so that the const reads and the modifying setText share the same lookup.
template <typename J>
J* member(J& value, std::string_view name) {
    if (!value.is_object()) return nullptr;
    auto found = value.find(std::string(name));
    return found == value.end() ? nullptr : &*found;
}

template <typename J>
J* element(J& value, std::size_t index) {
    // The upper bound matters for a non-const array, where the library's operator[] would grow the
    // array instead of failing.
    if (!value.is_array() || index == 0 || index > value.size()) return nullptr;
    return &value[index - 1];
}

// Applies one step; an empty name with indexes applies the indexes to the current value.
template <typename J>
J* applyStep(J* current, const PathStep& step) {
    // A step with neither name nor indexes looks up the member named "". The value is dereferenced
    // here, so callers must pass a non-null pointer.
    if (!step.name.empty() || step.indexes.empty()) current = member(*current, step.name);
    for (std::size_t index : step.indexes) {
        if (current == nullptr) return nullptr;
        current = element(*current, index);
    }
    return current;
}

enum class KeyKind { Literal, Path };

// Removes the prefix from the caller's view. "//a.b" is the path a.b, "////a" is the literal name
// "//a", and "a.b" is a literal name with a dot. Four slashes must be tested first, since such a
// key also starts with two.
KeyKind classify(std::string_view& key) {
    if (key.starts_with("////")) {
        key.remove_prefix(2);
        return KeyKind::Literal;
    }
    if (key.starts_with("//")) {
        key.remove_prefix(2);
        return KeyKind::Path;
    }
    return KeyKind::Literal;
}

template <typename J>
J* resolve(J& root, std::string_view key) {
    if (classify(key) == KeyKind::Literal) return member(root, key);
    J* current = &root;
    for (const PathStep& step : parsePath(key)) {
        current = applyStep(current, step);
        if (current == nullptr) return nullptr;
    }
    return current;
}

// from_chars takes neither leading blanks nor a plus sign, so both are removed first. It reads the
// longest numeric prefix: "12.5 kg" gives 12.5. Text without a number, values out of range, "inf"
// and "nan" give 0.
double numberFromText(std::string_view text) {
    text = trimJsonBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc() || !std::isfinite(value)) return 0;
    return value;
}

}  // namespace

struct JsonDocument::Impl {
    // Stays an object throughout: load refuses other roots, and setText replaces only members or
    // elements.
    Json root = Json::object();
};

JsonDocument::JsonDocument() : impl_(std::make_unique<Impl>()) {}
JsonDocument::~JsonDocument() = default;
// Copies are deep. Declaring the copy operations suppresses the implicit moves, so moving a
// document copies it and impl_ is never left null.
JsonDocument::JsonDocument(const JsonDocument& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}
JsonDocument& JsonDocument::operator=(const JsonDocument& other) {
    if (this != &other) *impl_ = *other.impl_;
    return *this;
}

bool JsonDocument::clear() {
    impl_->root = Json::object();
    return true;
}

// The old content is dropped first, and the new root is stored only after a complete parse. No
// failure leaves partial data.
bool JsonDocument::load(std::string_view text, bool decodeUnicodeEscapes) {
    impl_->root = Json::object();
    text = trimJsonBlanks(text);
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return false;
    try {
        // Answers arrive cleaned already (HttpSession::responseText): a valid text is read
        // where it lies instead of being copied.
        std::string cleaned;
        std::string_view input = text;
        if (!isValidUtf8(input)) input = cleaned = sanitizeUtf8(text);
        const bool keep = !decodeUnicodeEscapes && escape_keeper::needed(input);
        // protect builds its result completely before the assignment, so input may still point
        // into cleaned at this moment.
        if (keep) input = cleaned = escape_keeper::protect(input);
        DomBuilder builder(keep);
        if (!Json::sax_parse(input.begin(), input.end(), &builder)) return false;
        Json root = builder.takeRoot();
        if (!root.is_object()) return false;
        impl_->root = std::move(root);
        return true;
    } catch (const std::exception&) {
        impl_->root = Json::object();
        return false;
    }
}

// A JSON null gives "", the same as a missing value. Objects and arrays come back as compact JSON.
std::string JsonDocument::text(std::string_view keyOrPath) const {
    try {
        const Json* value = resolve(impl_->root, keyOrPath);
        if (value == nullptr) return "";
        switch (value->type()) {
        case Json::value_t::string: return value->get_ref<const std::string&>();
        case Json::value_t::number_integer: return std::to_string(value->get<std::int64_t>());
        case Json::value_t::number_unsigned: return std::to_string(value->get<std::uint64_t>());
        case Json::value_t::number_float: return plainDecimalText(value->get<double>());
        case Json::value_t::boolean: return value->get<bool>() ? "true" : "false";
        case Json::value_t::object:
        // The replace handler matters because setText stores bytes unchecked: invalid UTF-8 is
        // written as U+FFFD instead of throwing.
        case Json::value_t::array: return value->dump(-1, ' ', false, Json::error_handler_t::replace);
        default: return "";
        }
    } catch (const std::exception&) {
        return "";
    }
}

// Booleans count as 1 and 0, while null, objects and arrays give 0. Integers beyond 2^53 may be
// rounded to the nearest double.
double JsonDocument::number(std::string_view keyOrPath) const {
    try {
        const Json* value = resolve(impl_->root, keyOrPath);
        if (value == nullptr) return 0;
        if (value->is_number()) return value->get<double>();
        if (value->is_string()) return numberFromText(value->get_ref<const std::string&>());
        if (value->is_boolean()) return value->get<bool>() ? 1 : 0;
        return 0;
    } catch (const std::exception&) {
        return 0;
    }
}

bool JsonDocument::object(std::string_view keyOrPath, JsonDocument& target) const {
    try {
        const Json* value = resolve(impl_->root, keyOrPath);
        if (value == nullptr || !value->is_object()) {
            target.clear();
            return false;
        }
        // The copy is finished before target changes, because target may be this same document and
        // value would then point into the root being replaced.
        Json copy = *value;
        target.impl_->root = std::move(copy);
        return true;
    } catch (const std::exception&) {
        target.clear();
        return false;
    }
}

std::vector<std::string> JsonDocument::keys() const {
    std::vector<std::string> names;
    names.reserve(impl_->root.size());
    for (const auto& item : impl_->root.items()) names.push_back(item.key());
    return names;
}

void JsonDocument::forEachMember(
    const std::function<void(const std::string& name, const JsonDocument& value)>& visit) {
    if (!impl_->root.is_object()) return;
    // Each member object is lent to `value` (swapped in and back), so nothing is copied.
    JsonDocument member;
    for (auto& item : impl_->root.items()) {
        // A member that is no object is still visited, with an empty document: {"a":{"x":1},"b":5}
        // shows {"x":1} for a and {} for b.
        const bool lent = item.value().is_object();
        if (lent) member.impl_->root.swap(item.value());
        try {
            visit(item.key(), member);
        } catch (...) {
            // Without swapping back before the rethrow, the document would keep {} in place of
            // this member.
            if (lent) member.impl_->root.swap(item.value());
            throw;
        }
        if (lent) {
            member.impl_->root.swap(item.value());
        }
    }
}

// Creates or replaces a text, but never creates the containers on the way. "//a.b" works on
// {"a":{}} and returns false on {}.
bool JsonDocument::setText(std::string_view keyOrPath, std::string_view value) {
    try {
        Json text(std::string{value});
        std::string_view key = keyOrPath;
        if (classify(key) == KeyKind::Literal) {
            impl_->root[std::string(key)] = std::move(text);
            return true;
        }
        std::vector<PathStep> steps = parsePath(key);
        // The last step is handled apart, because it may name a member that does not exist yet,
        // while the steps before it must all resolve.
        PathStep last = steps.back();
        steps.pop_back();
        Json* current = &impl_->root;
        for (const PathStep& step : steps) {
            current = applyStep(current, step);
            if (current == nullptr) return false;
        }
        if (last.indexes.empty()) {
            if (!current->is_object()) return false;
            (*current)[std::string(last.name)] = std::move(text);
            return true;
        }
        // An indexed target must already exist: "//a[3]" on an array of two elements returns false
        // instead of extending it.
        if (!last.name.empty()) current = member(*current, last.name);
        for (std::size_t i = 0; current != nullptr && i < last.indexes.size(); ++i) {
            current = element(*current, last.indexes[i]);
        }
        if (current == nullptr) return false;
        *current = std::move(text);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string JsonDocument::toJson(bool pretty) const {
    try {
        return impl_->root.dump(pretty ? 4 : -1, ' ', false, Json::error_handler_t::replace);
    } catch (const std::exception&) {
        return "{}";
    }
}

}  // namespace tarvo
