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
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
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

// The file with one entry set; nullopt when nothing changes.
std::optional<std::string> withEntry(const IniText& text, std::string_view section, std::string_view key,
                                     std::string_view value) {
    const std::string& bytes = text.bytes();
    const std::string gbkValue = utf8ToGbk(value);
    const std::size_t keyLine = text.findKey(section, key);
    if (keyLine != IniText::npos) {
        const Line& l = text.lines()[keyLine];
        if (std::string_view(bytes).substr(l.valueBegin, l.valueEnd - l.valueBegin) == gbkValue) return std::nullopt;
        std::string out = bytes;
        out.replace(l.valueBegin, l.valueEnd - l.valueBegin, gbkValue);
        return out;
    }
    const std::string entry = utf8ToGbk(key) + "=" + gbkValue + std::string(kCrLf);
    const std::size_t header = text.findSection(section);
    if (header != IniText::npos) {
        // After the section's last non-blank line (its header when it has no other).
        std::size_t last = header;
        for (std::size_t i = header + 1; i < text.sectionEnd(header); ++i) {
            if (text.lines()[i].kind != LineKind::Blank) last = i;
        }
        const Line& l = text.lines()[last];
        std::string out = bytes;
        if (l.next == l.end) {  // the last line of the file, without a line break
            out.insert(l.next, std::string(kCrLf) + entry);
        } else {
            out.insert(l.next, entry);
        }
        return out;
    }
    std::string out = bytes;
    if (!out.empty() && out.back() != '\n') out += kCrLf;
    out += "[" + utf8ToGbk(section) + "]" + std::string(kCrLf) + entry;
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
    std::string current = *bytes;
    bool changed = false;
    for (const auto& [key, value] : entries) {
        std::optional<std::string> next = withEntry(IniText(current), section, trimmed(key), value);
        if (!next) continue;
        current = std::move(*next);
        changed = true;
    }
    if (!changed) {
        std::error_code ec;
        if (std::filesystem::exists(path_, ec)) return true;
    }
    return replaceFileBytes(path_, current);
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
    for (std::size_t i = header + 1; i < text.sectionEnd(header); ++i) {
        const Line& l = text.lines()[i];
        if (l.kind != LineKind::Entry || l.name.empty()) continue;
        bool seen = false;
        for (const std::string& k : out) seen = seen || sameName(k, l.name);
        if (!seen) out.push_back(l.name);
    }
    return out;
}

}  // namespace tarvo
