// IniFile: edits the file's bytes directly, so that everything but the entry being written
// (comments, odd lines, blank lines, other sections, line ends, the spelling of names) stays
// exactly as it was. Lines are parsed the way the Windows profile functions read them:
// "[name]" starts a section (the name runs to the last "]"), "key=value" is an entry with
// blanks around key and value ignored, names compare without regard to ASCII case, and the
// first matching section and key win. Lines starting with ";" are comments.
//
// The file is GBK; it is scanned character by character, because the second byte of a GBK
// character may look like "[", "]" or an ASCII letter.
#include "core/ini_file.h"

#include "core/file_replace.h"
#include "core/text_codec.h"

#include <cstddef>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tarvo {

namespace {

constexpr std::string_view kCrLf = "\r\n";

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }

// Width of the GBK character at bytes[at]: 2 for a lead byte followed by a trail byte.
std::size_t gbkCharWidth(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead >= 0x81 && lead <= 0xFE && at + 1 < bytes.size()) {
        const auto trail = static_cast<unsigned char>(bytes[at + 1]);
        if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F) return 2;
    }
    return 1;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// UTF-8 names; bytes of multi-byte characters are never ASCII, so folding them is safe.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    }
    return true;
}

// A name that can stand in a section line or before "=" and reads back as itself.
bool validName(std::string_view name) {
    if (name.empty() || name.front() == ';') return false;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || ch == '=' || ch == '[' || ch == ']') return false;
    }
    return isValidUtf8(name) && gbkToUtf8(utf8ToGbk(name)) == name;
}

bool validValue(std::string_view value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

enum class LineKind { Blank, Section, Entry, Other };

struct Line {
    std::size_t begin = 0;   // first byte
    std::size_t end = 0;     // end of the text, before the line break
    std::size_t next = 0;    // first byte of the next line
    LineKind kind = LineKind::Other;
    std::string name;        // UTF-8 section or key name
    std::size_t valueBegin = 0;
    std::size_t valueEnd = 0;
};

Line parseLine(std::string_view bytes, std::size_t begin, std::size_t end, std::size_t next) {
    Line line;
    line.begin = begin;
    line.end = end;
    line.next = next;
    std::size_t at = begin;
    while (at < end && isBlank(bytes[at])) ++at;
    if (at == end) {
        line.kind = LineKind::Blank;
        return line;
    }
    if (bytes[at] == ';') return line;
    if (bytes[at] == '[') {
        std::optional<std::size_t> close;
        for (std::size_t i = at + 1; i < end; i += gbkCharWidth(bytes, i)) {
            if (bytes[i] == ']') close = i;
        }
        if (close) {
            line.kind = LineKind::Section;
            line.name = gbkToUtf8(trimmed(bytes.substr(at + 1, *close - at - 1)));
        }
        return line;
    }
    // "=" (0x3D) is never the second byte of a GBK character.
    const std::size_t equals = bytes.substr(0, end).find('=', at);
    if (equals == std::string_view::npos) return line;
    line.kind = LineKind::Entry;
    line.name = gbkToUtf8(trimmed(bytes.substr(at, equals - at)));
    std::size_t valueBegin = equals + 1;
    std::size_t valueEnd = end;
    while (valueBegin < valueEnd && isBlank(bytes[valueBegin])) ++valueBegin;
    while (valueEnd > valueBegin && isBlank(bytes[valueEnd - 1])) --valueEnd;
    line.valueBegin = valueBegin;
    line.valueEnd = valueEnd;
    return line;
}

// The file's bytes split into parsed lines (LF ends a line; a CR before it is not text).
class IniText {
public:
    explicit IniText(std::string bytes) : bytes_(std::move(bytes)) {
        std::size_t begin = 0;
        while (begin < bytes_.size()) {
            const std::size_t lf = bytes_.find('\n', begin);
            const std::size_t next = lf == std::string::npos ? bytes_.size() : lf + 1;
            std::size_t end = lf == std::string::npos ? bytes_.size() : lf;
            if (lf != std::string::npos && end > begin && bytes_[end - 1] == '\r') --end;
            lines_.push_back(parseLine(bytes_, begin, end, next));
            begin = next;
        }
    }

    const std::string& bytes() const { return bytes_; }
    const std::vector<Line>& lines() const { return lines_; }

    // Index of the first section line with that name, or npos.
    std::size_t findSection(std::string_view section) const {
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].kind == LineKind::Section && sameName(lines_[i].name, section)) return i;
        }
        return npos;
    }

    // One past the last line of the section whose header is line `header`.
    std::size_t sectionEnd(std::size_t header) const {
        std::size_t i = header + 1;
        while (i < lines_.size() && lines_[i].kind != LineKind::Section) ++i;
        return i;
    }

    std::size_t findKey(std::string_view section, std::string_view key) const {
        const std::size_t header = findSection(section);
        if (header == npos) return npos;
        const std::size_t end = sectionEnd(header);
        for (std::size_t i = header + 1; i < end; ++i) {
            if (lines_[i].kind == LineKind::Entry && sameName(lines_[i].name, key)) return i;
        }
        return npos;
    }

    std::string value(std::size_t line) const {
        const Line& l = lines_[line];
        return gbkToUtf8(std::string_view(bytes_).substr(l.valueBegin, l.valueEnd - l.valueBegin));
    }

    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

private:
    std::string bytes_;
    std::vector<Line> lines_;
};

// The whole file; nullopt when it exists but cannot be read. A missing file is empty.
std::optional<std::string> readBytes(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        if (ec) return std::nullopt;
        return std::string();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return std::move(out).str();
}

// Read-modify-write of INI files is serialised within the program, so two writers never
// lose each other's entries.
std::mutex& fileMutex() {
    static std::mutex mutex;
    return mutex;
}

// Folds a UTF-8 name for lookups: ASCII letters lower-cased (see sameName).
std::string foldedName(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = asciiLower(c);
    return out;
}

// The file with the entries of one section set, in one pass over its lines; nullopt when
// nothing changes. The result is the same as writing the entries one after the other: a key the
// section holds gets its value replaced in place (the first match; a key given twice keeps the
// last value), new keys go after the section's last non-blank line in the order first given,
// and a missing section is added at the end of the file.
std::optional<std::string> withEntries(const IniText& text, std::string_view section,
                                       const std::vector<std::pair<std::string, std::string>>& entries) {
    const std::string& bytes = text.bytes();
    const std::vector<Line>& lines = text.lines();
    const std::size_t header = text.findSection(section);
    const std::size_t end = header == IniText::npos ? header : text.sectionEnd(header);

    // The keys being written, by folded name, with the first line of the section that holds
    // each (npos: none). One pass over the section's lines looks them all up.
    struct Wanted {
        std::size_t line = IniText::npos;
        std::size_t firstGiven = 0;  // index into entries
    };
    std::unordered_map<std::string, Wanted> wanted;
    for (std::size_t k = 0; k < entries.size(); ++k) wanted.try_emplace(foldedName(trimmed(entries[k].first)), Wanted{IniText::npos, k});
    std::size_t last = header;  // the section's last non-blank line (its header when it has no other)
    if (header != IniText::npos) {
        for (std::size_t i = header + 1; i < end; ++i) {
            if (lines[i].kind != LineKind::Blank) last = i;
            if (lines[i].kind != LineKind::Entry) continue;
            const auto found = wanted.find(foldedName(lines[i].name));
            if (found != wanted.end() && found->second.line == IniText::npos) found->second.line = i;
        }
    }

    // Every entry in the order given: the last value of a key wins.
    std::map<std::size_t, std::string> replaced;             // line -> new GBK value
    std::vector<std::pair<std::string, std::string>> added;  // GBK key (as first given), GBK value
    std::unordered_map<std::string, std::size_t> addedIndex;  // folded name -> index in added
    for (const auto& [key, value] : entries) {
        const std::string name = foldedName(trimmed(key));
        const Wanted& where = wanted.at(name);
        std::string gbkValue = utf8ToGbk(value);
        if (where.line != IniText::npos) {
            replaced[where.line] = std::move(gbkValue);
        } else if (const auto again = addedIndex.find(name); again != addedIndex.end()) {
            added[again->second].second = std::move(gbkValue);
        } else {
            addedIndex.emplace(name, added.size());
            added.emplace_back(utf8ToGbk(trimmed(entries[where.firstGiven].first)), std::move(gbkValue));
        }
    }
    for (auto it = replaced.begin(); it != replaced.end();) {  // values that stay as they are
        const Line& l = lines[it->first];
        if (std::string_view(bytes).substr(l.valueBegin, l.valueEnd - l.valueBegin) == it->second) {
            it = replaced.erase(it);
        } else {
            ++it;
        }
    }
    if (replaced.empty() && added.empty()) return std::nullopt;

    std::string newLines;
    for (const auto& [key, value] : added) newLines += key + "=" + value + std::string(kCrLf);

    std::string out;
    out.reserve(bytes.size() + newLines.size() + section.size() + 8);
    std::size_t copied = 0;  // bytes before this offset are in out
    auto copyTo = [&](std::size_t offset) {
        out.append(bytes, copied, offset - copied);
        copied = offset;
    };
    for (const auto& [line, value] : replaced) {
        const Line& l = lines[line];
        copyTo(l.valueBegin);
        out += value;
        copied = l.valueEnd;
    }
    if (!added.empty() && header != IniText::npos) {
        const Line& l = lines[last];
        copyTo(l.next);
        if (l.next == l.end) out += kCrLf;  // the last line of the file, without a line break
        out += newLines;
    }
    copyTo(bytes.size());
    if (!added.empty() && header == IniText::npos) {
        if (!out.empty() && out.back() != '\n') out += kCrLf;
        out += "[" + utf8ToGbk(section) + "]" + std::string(kCrLf) + newLines;
    }
    return out;
}

}  // namespace

IniFile::IniFile(std::filesystem::path path) : path_(std::move(path)) {}

std::string IniFile::read(std::string_view section, std::string_view key) const {
    const auto bytes = readBytes(path_);
    if (!bytes || bytes->empty()) return {};
    const IniText text(*bytes);
    const std::size_t line = text.findKey(trimmed(section), trimmed(key));
    return line == IniText::npos ? std::string() : text.value(line);
}

bool IniFile::write(std::string_view section, std::string_view key, std::string_view value) {
    return writeEntries(section, {{std::string(key), std::string(value)}});
}

bool IniFile::writeEntries(std::string_view section,
                           const std::vector<std::pair<std::string, std::string>>& entries) {
    section = trimmed(section);
    if (!validName(section)) return false;
    for (const auto& [key, value] : entries) {
        if (!validName(trimmed(key)) || !validValue(value)) return false;
    }
    std::lock_guard guard(fileMutex());
    const auto bytes = readBytes(path_);
    if (!bytes) return false;
    const std::optional<std::string> changed = withEntries(IniText(*bytes), section, entries);
    if (!changed) {
        std::error_code ec;
        if (std::filesystem::exists(path_, ec)) return true;
    }
    return replaceFileBytes(path_, changed ? *changed : *bytes);
}

bool IniFile::remove(std::string_view section, std::string_view key) {
    section = trimmed(section);
    key = trimmed(key);
    if (!validName(section) || !validName(key)) return false;
    std::lock_guard guard(fileMutex());
    const auto bytes = readBytes(path_);
    if (!bytes) return false;
    const IniText text(*bytes);
    const std::size_t line = text.findKey(section, key);
    if (line == IniText::npos) return true;
    const Line& l = text.lines()[line];
    std::string out = *bytes;
    out.erase(l.begin, l.next - l.begin);
    return replaceFileBytes(path_, out);
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    const auto bytes = readBytes(path_);
    if (!bytes) return out;
    const IniText text(*bytes);
    const std::size_t header = text.findSection(trimmed(section));
    if (header == IniText::npos) return out;
    std::unordered_set<std::string> seen;
    const std::size_t end = text.sectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        const Line& l = text.lines()[i];
        if (l.kind != LineKind::Entry || l.name.empty()) continue;
        if (seen.insert(foldedName(l.name)).second) out.push_back(l.name);
    }
    return out;
}

}  // namespace tarvo
