#include "support/xlsx_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "support/temp_dir.h"

namespace tarvo::test {

namespace {

std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b.at(at + i));
    return v;
}

std::string inflateRaw(const std::string& data, std::size_t size) {
    std::string out(size, '\0');
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (result != Z_STREAM_END) return {};
    out.resize(z.total_out);
    return out;
}

std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        const std::string_view name = text.substr(i + 1, end - i - 1);
        if (name == "amp") out += '&';
        else if (name == "lt") out += '<';
        else if (name == "gt") out += '>';
        else if (name == "quot") out += '"';
        else if (name == "apos") out += '\'';
        else if (!name.empty() && name[0] == '#') {
            const unsigned long cp = name.size() > 1 && name[1] == 'x' ? std::strtoul(std::string(name.substr(2)).c_str(), nullptr, 16)
                                                                      : std::strtoul(std::string(name.substr(1)).c_str(), nullptr, 10);
            if (cp < 0x80) out += static_cast<char>(cp);
            else if (cp < 0x800) { out += static_cast<char>(0xC0 | (cp >> 6)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
            else if (cp < 0x10000) { out += static_cast<char>(0xE0 | (cp >> 12)); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
            else { out += static_cast<char>(0xF0 | (cp >> 18)); out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F)); out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F)); out += static_cast<char>(0x80 | (cp & 0x3F)); }
        }
        i = end;
    }
    return out;
}

// The elements <tag ...>...</tag> or <tag .../> of a text, each as (start tag, inner text).
std::vector<std::pair<std::string, std::string>> elements(std::string_view xml, std::string_view tag) {
    std::vector<std::pair<std::string, std::string>> out;
    const std::string open = "<" + std::string(tag);
    const std::string close = "</" + std::string(tag) + ">";
    std::size_t at = 0;
    while ((at = xml.find(open, at)) != std::string_view::npos) {
        const char after = xml[at + open.size()];
        if (after != ' ' && after != '>' && after != '/') {
            at += open.size();
            continue;
        }
        const std::size_t tagEnd = xml.find('>', at);
        const std::string startTag(xml.substr(at, tagEnd - at + 1));
        if (xml[tagEnd - 1] == '/') {
            out.emplace_back(startTag, "");
            at = tagEnd + 1;
            continue;
        }
        const std::size_t end = xml.find(close, tagEnd);
        out.emplace_back(startTag, std::string(xml.substr(tagEnd + 1, end - tagEnd - 1)));
        at = end + close.size();
    }
    return out;
}

std::string attribute(std::string_view startTag, std::string_view name) {
    const std::string key = " " + std::string(name) + "=\"";
    const std::size_t at = startTag.find(key);
    if (at == std::string_view::npos) return {};
    const std::size_t begin = at + key.size();
    return unescape(startTag.substr(begin, startTag.find('"', begin) - begin));
}

// A workbook writes some characters as "_xHHHH_" (their UTF-16 code); spreadsheet programs show
// the character, so the reader does too ("_x005F_" is the underscore itself).
std::string decodeCharacterCodes(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_' && i + 7 <= text.size() && text[i + 1] == 'x' && text[i + 6] == '_' &&
            std::all_of(text.begin() + static_cast<std::ptrdiff_t>(i + 2), text.begin() + static_cast<std::ptrdiff_t>(i + 6),
                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; })) {
            const unsigned long cp = std::strtoul(std::string(text.substr(i + 2, 4)).c_str(), nullptr, 16);
            out += unescape("&#" + std::to_string(cp) + ";");
            i += 6;
            continue;
        }
        out += text[i];
    }
    return out;
}

// The text of every <t> inside an element (rich text runs joined).
std::string textOf(std::string_view inner) {
    std::string out;
    for (const auto& [tag, text] : elements(inner, "t")) out += decodeCharacterCodes(unescape(text));
    return out;
}

// "AB12" -> (11, 27)
std::pair<int, int> cellPosition(std::string_view ref) {
    int column = 0;
    std::size_t i = 0;
    for (; i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z'; ++i) column = column * 26 + (ref[i] - 'A' + 1);
    return {std::atoi(std::string(ref.substr(i)).c_str()) - 1, column - 1};
}

}  // namespace

std::map<std::string, std::string> readZipEntries(const std::string& bytes) {
    std::map<std::string, std::string> entries;
    if (bytes.size() < 22) return entries;
    std::size_t end = bytes.size() - 22;
    while (end > 0 && le(bytes, end, 4) != 0x06054b50) --end;
    if (le(bytes, end, 4) != 0x06054b50) return entries;
    const std::uint32_t count = le(bytes, end + 10, 2);
    std::size_t at = le(bytes, end + 16, 4);
    for (std::uint32_t n = 0; n < count && le(bytes, at, 4) == 0x02014b50; ++n) {
        const std::uint32_t method = le(bytes, at + 10, 2);
        const std::uint32_t packed = le(bytes, at + 20, 4);
        const std::uint32_t size = le(bytes, at + 24, 4);
        const std::uint32_t nameLength = le(bytes, at + 28, 2);
        const std::uint32_t extraLength = le(bytes, at + 30, 2);
        const std::uint32_t commentLength = le(bytes, at + 32, 2);
        const std::uint32_t local = le(bytes, at + 42, 4);
        const std::string name = bytes.substr(at + 46, nameLength);
        const std::size_t data = local + 30 + le(bytes, local + 26, 2) + le(bytes, local + 28, 2);
        const std::string raw = bytes.substr(data, packed);
        entries[name] = method == 0 ? raw : inflateRaw(raw, size);
        at += 46 + nameLength + extraLength + commentLength;
    }
    return entries;
}

XlsxBook readXlsx(const std::filesystem::path& file) {
    XlsxBook book;
    const auto entries = readZipEntries(readFileBytes(file));
    const auto part = [&](const std::string& name) {
        const auto found = entries.find(name);
        return found == entries.end() ? std::string() : found->second;
    };
    const std::string sheetXml = part("xl/worksheets/sheet1.xml");
    if (sheetXml.empty()) {
        book.error = "no xl/worksheets/sheet1.xml in " + file.string();
        return book;
    }
    book.opened = true;
    for (const auto& [tag, inner] : elements(part("xl/workbook.xml"), "sheet")) book.sheetNames.push_back(attribute(tag, "name"));

    std::vector<std::string> shared;
    for (const auto& [tag, inner] : elements(part("xl/sharedStrings.xml"), "si")) shared.push_back(textOf(inner));

    const std::string styles = part("xl/styles.xml");
    std::vector<std::string> fontColours;
    for (const auto& [fontsTag, fonts] : elements(styles, "fonts")) {
        for (const auto& [tag, inner] : elements(fonts, "font")) {
            const auto colours = elements(inner, "color");
            fontColours.push_back(colours.empty() ? "" : attribute(colours.front().first, "rgb"));
        }
    }
    for (const auto& [xfsTag, xfs] : elements(styles, "cellXfs")) {
        for (const auto& [tag, inner] : elements(xfs, "xf")) {
            XlsxStyle style;
            const std::size_t font = static_cast<std::size_t>(std::atoi(attribute(tag, "fontId").c_str()));
            if (font < fontColours.size()) style.fontColour = fontColours[font];
            const auto alignment = elements(inner, "alignment");
            if (!alignment.empty()) style.horizontal = attribute(alignment.front().first, "horizontal");
            book.styles.push_back(style);
        }
    }

    for (const auto& [tag, inner] : elements(sheetXml, "col")) {
        book.columns.push_back({std::atoi(attribute(tag, "min").c_str()) - 1, std::atoi(attribute(tag, "max").c_str()) - 1,
                                std::atof(attribute(tag, "width").c_str())});
    }
    for (const auto& [tag, inner] : elements(sheetXml, "pane")) {
        if (attribute(tag, "state") == "frozen" && attribute(tag, "ySplit") == "1" && attribute(tag, "xSplit").empty()) {
            book.headerFrozen = true;
        }
    }
    for (const auto& [tag, inner] : elements(sheetXml, "c")) {
        XlsxCell cell;
        cell.type = attribute(tag, "t");
        cell.style = std::atoi(attribute(tag, "s").c_str());
        cell.formula = inner.find("<f") != std::string::npos;
        const auto values = elements(inner, "v");
        const std::string value = values.empty() ? "" : unescape(values.front().second);
        if (cell.type == "s") {
            const std::size_t index = static_cast<std::size_t>(std::atoi(value.c_str()));
            cell.text = index < shared.size() ? shared[index] : "";
        } else if (cell.type == "inlineStr") {
            cell.text = textOf(inner);
        } else {
            cell.text = value;
        }
        book.cells[cellPosition(attribute(tag, "r"))] = cell;
    }
    return book;
}

int XlsxBook::rowCount() const {
    int rows = 0;
    for (const auto& [position, cell] : cells) rows = std::max(rows, position.first + 1);
    return rows;
}

int XlsxBook::columnCount() const {
    int columns = 0;
    for (const auto& [position, cell] : cells) columns = std::max(columns, position.second + 1);
    return columns;
}

const XlsxCell* XlsxBook::cell(int row, int column) const {
    const auto found = cells.find({row, column});
    return found == cells.end() ? nullptr : &found->second;
}

std::string XlsxBook::text(int row, int column) const {
    const XlsxCell* found = cell(row, column);
    return found ? found->text : std::string();
}

}  // namespace tarvo::test
