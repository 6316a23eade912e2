/*
 * Stores label templates as INI files, one per template, and moves them in and out of a
 * LabelLayout. Reading goes from bytes through templateFileText (encoding) and
 * templateEntriesFromText (key and value pairs) to applyTemplateEntries; saving goes back through
 * templateEntries and IniFile. Inside the program the text is UTF-8, while files are written as
 * GBK. Names become paths through templateFile, which refuses unusable ones, and two built-in
 * templates stand in when their files cannot be read. No state is kept between calls except the
 * two constant built-in texts.
 */
#include "labels/label_template.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>

#include "core/file_replace.h"
#include "core/history_store.h"
#include "core/ini_file.h"
#include "core/leading_number.h"
#include "core/path_text.h"
#include "core/text_codec.h"
#include "core/text_replace.h"

namespace tarvo {

namespace {

// subFlag takes exactly this word as true, so a missing sub-key or any other text reads as false.
constexpr std::string_view kTrue = "真";
constexpr std::string_view kFalse = "假";
constexpr std::string_view kBarcodeKey = "条形码";
constexpr std::string_view kBarcodeContentKey = "条形码内容";
constexpr std::string_view kQrKey = "二维码";
constexpr std::string_view kQrContentKey = "二维码内容";
// Where a picture goes when its template has no entry for it.
constexpr int kUnplacedPictureLeft = 336;
constexpr int kUnplacedPictureTop = 8;
// Counted in UTF-8 bytes without the ".ini": 120 bytes are 40 Chinese characters of three bytes
// each.
constexpr std::size_t kMaxNameBytes = 120;

// The comma must follow the last sub-value too, since parseSubValue returns "" when no delimiter
// closes it. That is why the writers below end their values with one.
std::string sub(std::string_view value, std::string_view key) { return parseSubValue(value, key, ","); }
int subInt(std::string_view value, std::string_view key) { return leadingInt(sub(value, key)); }
bool subFlag(std::string_view value, std::string_view key) { return sub(value, key) == kTrue; }
std::string_view flag(bool on) { return on ? kTrue : kFalse; }

// An absent entry moves the rectangle but keeps its width and height; a present one replaces all
// four numbers.
void loadRect(const std::string& value, LabelRect& rect) {
    if (value.empty()) {
        // 336 pixels are about 88.9 mm, beyond the right edge of a 50 mm label, so planLabel
        // leaves the picture off a label of that width.
        rect.left = kUnplacedPictureLeft;
        rect.top = kUnplacedPictureTop;
        return;
    }
    rect = {subInt(value, "x轴="), subInt(value, "y轴="), subInt(value, "宽度="), subInt(value, "高度=")};
}

std::string rectValue(const LabelRect& rect) {
    return "x轴=" + std::to_string(rect.left) + ",y轴=" + std::to_string(rect.top) + ",宽度=" +
           std::to_string(rect.width) + ",高度=" + std::to_string(rect.height) + ",";
}

// The barcode's entry also says whether the readable line under the bars is drawn; a file
// written before that setting existed has no such sub-key and keeps the line.
constexpr std::string_view kBarcodeTextKey = "显示文字=";

// Compares with the false word, the opposite of subFlag, so that "" from a missing sub-key counts
// as shown. The same holds when the whole barcode entry is missing.
bool barcodeTextShown(const std::string& value) { return sub(value, kBarcodeTextKey) != kFalse; }

// The sub-keys must stay spelled as applyTemplateEntries looks them up, or a saved setting would
// not come back on loading.
std::string itemValue(const LabelItem& item) {
    std::string value = "x轴=" + std::to_string(item.left) + ",y轴=" + std::to_string(item.top) +
                        ",字体大小=" + std::to_string(item.font.size) + ",字体名称=" + item.font.name +
                        ",字体加粗=";
    value += flag(item.font.bold);
    value += ",显示标题=";
    value += flag(item.showTitle);
    value += ",标签显示=";
    value += flag(item.shown);
    value += ",";
    return value;
}

// Changes only a to z, so the bytes of Chinese characters pass through untouched and are compared
// exactly.
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiUpper(x) == asciiUpper(y); });
}

bool endsWithIni(std::string_view name) {
    return name.size() >= 4 && sameIgnoringAsciiCase(name.substr(name.size() - 4), ".ini");
}

// Every ".ini" removed, letter case ignored.
std::string withoutIni(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        if (i + 4 <= name.size() && sameIgnoringAsciiCase(name.substr(i, 4), ".ini")) {
            i += 4;
        } else {
            out += name[i++];
        }
    }
    return out;
}

// Windows device names, also with blanks before the extension ("CON .ini") and the console's
// own names.
bool isDeviceName(std::string_view name) {
    // Cuts at the first dot, not the last: "con .v2" leaves "con ", then "con" after the blanks
    // go, and "CON" after the upper-casing below.
    std::string base(name.substr(0, name.find('.')));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = asciiUpper(c);
    return isWindowsDeviceName(base) || base == "CONIN$" || base == "CONOUT$";
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// nullopt means the path is no regular file or cannot be opened; an empty file gives an empty
// string instead. Binary mode keeps the line ends as they are on disk.
std::optional<std::string> readFileBytes(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool hasNonAscii(std::string_view bytes) {
    // char may be signed, in which case bytes from 0x80 up would be negative and the comparison
    // would never hold without the cast.
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::string_view trimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Appends the template names of this folder first and then of its subfolders, depth first. A name
// already in the list is not added again, so the one met first keeps its place. afterSubfolder
// runs once a subfolder and everything below it has been scanned.
void scanFolder(const std::filesystem::path& folder, std::vector<std::string>& names,
                const std::function<void()>& afterSubfolder) {
    std::vector<std::filesystem::path> files;
    std::vector<std::filesystem::path> folders;
    std::error_code ec;
    // The error_code forms do not throw: an unreadable folder just ends its own loop, and what was
    // collected so far is still used.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string leaf = pathToUtf8(it->path().filename());
        // symlink_status does not follow links, so a link to a folder is not entered and cannot
        // send the recursion round in a circle.
        const auto status = it->symlink_status(ec);
        if (ec) break;
        if (std::filesystem::is_directory(status)) {
            if (!leaf.starts_with('.')) folders.push_back(it->path());
        } else if (endsWithIni(leaf)) {
            files.push_back(it->path());
        }
    }
    // The directory iterator gives no fixed order; sorting makes the list come out the same on
    // each scan.
    std::sort(files.begin(), files.end());
    std::sort(folders.begin(), folders.end());
    for (const auto& file : files) {
        std::string name = withoutIni(pathToUtf8(file.filename()));
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    for (const auto& sub : folders) {
        scanFolder(sub, names, afterSubfolder);
        if (afterSubfolder) afterSubfolder();
    }
}

}  // namespace

// Finds the first occurrence of subKey and returns what lies between it and the next delimiter. In
// "x轴=44,y轴=95," the sub-key "y轴=" gives "95". A missing key and a missing closing delimiter both
// give "". "#引号" stands for a double quote in the key and the delimiter.
std::string parseSubValue(std::string_view value, std::string_view subKey, std::string_view delimiter) {
    const std::string key = replaceAll(subKey, "#引号", "\"");
    const std::string delim = replaceAll(delimiter, "#引号", "\"");
    const std::size_t at = value.find(key);
    if (at == std::string_view::npos) return {};
    const std::size_t begin = at + key.size();
    const std::size_t end = value.find(delim, begin);
    if (end == std::string_view::npos) return {};
    return std::string(value.substr(begin, end - begin));
}

// Built on first use and then shared. The lines are joined by CR LF with none after the last, and
// the section line comes first; defaultTemplateEntries depends on that form. The QR code stands at
// x = 445, about 117.7 mm, so planLabel leaves it out on a 50 mm wide label.
const std::string& defaultTemplateText() {
    static const std::string text = [] {
        const auto item = [](const char* key, int x, int y, bool showTitle) {
            return std::string(key) + "=x轴=" + std::to_string(x) + ",y轴=" + std::to_string(y) +
                   ",字体大小=8,字体名称=微软雅黑,字体加粗=假,字体倾斜=假,字体删除线=假,字体下划线=假,显示标题=" +
                   (showTitle ? "真" : "假") + ",标签显示=真,";
        };
        const std::string lines[] = {
            "[配置]",
            item("序列号", 44, 95, false),
            item("型号", 10, 5, true),
            item("颜色", 10, 27, true),
            item("容量", 10, 48, true),
            item("充电", 111, 27, true),
            item("健康", 111, 48, true),
            "条形码=x轴=9,y轴=71,宽度=170,高度=21,",
            "二维码=x轴=445,y轴=9,宽度=57,高度=57,",
            "条形码内容=序列号",
            "二维码内容=序列号,IMEI,型号,颜色,容量",
        };
        std::string joined;
        for (const std::string& line : lines) joined += (joined.empty() ? "" : "\r\n") + line;
        return joined;
    }();
    return text;
}

// At 3.78 pixels per millimetre the label is 189 by 113.4 pixels. The barcode ends at 6 + 177 =
// 183 and 62 + 45 = 107, the QR code at 124 + 58 = 182, so changed numbers must keep within those
// limits.
const std::string& exampleTemplateText() {
    static const std::string text = [] {
        const auto item = [](const char* key, int x, int y, bool showTitle, bool shown) {
            return std::string(key) + "=x轴=" + std::to_string(x) + ",y轴=" + std::to_string(y) +
                   ",字体大小=8,字体名称=微软雅黑,字体加粗=假,显示标题=" + (showTitle ? "真" : "假") +
                   ",标签显示=" + (shown ? "真" : "假") + ",";
        };
        // A 50 × 30 mm label: model, colour and capacity on the left, the QR code of the four
        // fields at the top right, the serial number as a barcode (with its readable line)
        // across the bottom.
        const std::string lines[] = {
            "[配置]",
            item("型号", 6, 4, true, true),
            item("颜色", 6, 22, true, true),
            item("容量", 6, 40, true, true),
            item("序列号", 6, 95, false, false),
            "条形码=x轴=6,y轴=62,宽度=177,高度=45,显示文字=真,",
            "二维码=x轴=124,y轴=2,宽度=58,高度=58,",
            "条形码内容=序列号",
            "二维码内容=序列号,型号,颜色,容量",
        };
        std::string joined;
        for (const std::string& line : lines) joined += (joined.empty() ? "" : "\r\n") + line;
        return joined;
    }();
    return text;
}

// nullopt tells a name that is not built in from a template that merely has no entries. The name
// must match exactly, letter case included.
std::optional<TemplateEntries> builtInTemplateEntries(std::string_view name) {
    if (name == kDefaultTemplateName) return templateEntriesFromText(defaultTemplateText());
    if (name == kExampleTemplateName) return templateEntriesFromText(exampleTemplateText());
    return std::nullopt;
}

TemplateEntries templateEntriesOrBuiltIn(const std::filesystem::path& folder, std::string_view name) {
    // A readable file wins over the built-in template of the same name, even when the file holds
    // no entries.
    if (std::optional<TemplateEntries> entries = readTemplateEntries(folder, name)) return std::move(*entries);
    return builtInTemplateEntries(name).value_or(TemplateEntries());
}

bool writeStarterTemplates(const std::filesystem::path& folder) {
    bool written = true;
    for (const auto& [name, text] : {std::pair{kDefaultTemplateName, &defaultTemplateText()},
                                     std::pair{kExampleTemplateName, &exampleTemplateText()}}) {
        const std::filesystem::path path = templateFile(folder, name);
        std::error_code ec;
        // A file that is already there may hold the user's changes and is left as it is.
        if (std::filesystem::exists(path, ec)) continue;
        // The write stands left of && so that it still runs after the first template failed; the
        // other way round, one failure would skip the second file.
        written = replaceFileBytes(path, utf8ToGbk(*text)) && written;
    }
    return written;
}

// Returns "" for a usable name, otherwise the message to show. The empty name is turned away first
// because the checks further down call back().
std::string templateNameProblem(std::string_view name) {
    const auto refuse = [&](std::string_view why) {
        return "模板名称【" + std::string(name) + "】不能用作文件名：" + std::string(why) + "。请换一个名称。";
    };
    if (name.empty()) return "请输入模板名称。";
    if (!isValidUtf8(name)) return refuse("含有无法识别的字符");
    for (const char ch : name) {
        // Without the cast, UTF-8 bytes from 0x80 up could be negative, fall below 0x20 and get
        // every Chinese name refused as control characters.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || std::string_view("\\/:*?\"<>|").find(ch) != std::string_view::npos) {
            return refuse("不能含有 \\ / : * ? \" < > | 或控制字符");
        }
    }
    if (name == "." || name == "..") return refuse("不能是 . 或 ..");
    if (name.back() == ' ' || name.back() == '.') return refuse("不能以空格或点结尾");
    if (isDeviceName(name)) return refuse("不能是 CON、PRN、AUX、NUL、COM1、LPT1 这类设备名");
    if (name.size() > kMaxNameBytes) return refuse("名称太长");
    return {};
}

// Gives an empty path for a refused name. With separators and ".." refused, the result is a file
// directly in the folder. Callers that need the reason ask templateNameProblem themselves before
// coming here.
std::filesystem::path templateFile(const std::filesystem::path& folder, std::string_view name) {
    if (!templateNameProblem(name).empty()) return {};
    return folder / pathFromUtf8(std::string(name) + ".ini");
}

std::vector<std::string> listTemplates(const std::filesystem::path& folder, const std::function<void()>& afterSubfolder) {
    std::error_code ec;
    // Creates the folder when it is missing; a failure is not reported here and simply leads to an
    // empty list.
    std::filesystem::create_directories(folder, ec);
    std::vector<std::string> names;
    scanFolder(folder, names, afterSubfolder);
    return names;
}

// May change the caller's list: an empty one receives the default template's name, so the returned
// name is in the list in each case.
std::string chooseTemplate(std::vector<std::string>& names, std::string_view remembered) {
    if (names.empty()) {
        names.emplace_back(kDefaultTemplateName);
        return names.front();
    }
    // The remembered template, else 默认模板, else the first: a template is always selected.
    for (const std::string_view wanted : {remembered, kDefaultTemplateName}) {
        const auto found = std::find(names.begin(), names.end(), wanted);
        // A file called just ".ini" is listed under an empty name, so an empty remembered name
        // must not count as a match.
        if (!wanted.empty() && found != names.end()) return *found;
    }
    return names.front();
}

// Decides the encoding in a fixed order: a byte order mark, then valid UTF-8 with non-ASCII bytes,
// else GBK. Plain ASCII takes the last path and reports utf8 as false, which does no harm because
// ASCII bytes are the same in both encodings.
std::string templateFileText(std::string_view bytes, bool* utf8) {
    if (utf8) *utf8 = true;
    if (bytes.starts_with(kUtf8Bom)) return sanitizeUtf8(bytes.substr(kUtf8Bom.size()));
    // Chinese GBK text is practically never valid UTF-8, so valid UTF-8 with non-ASCII bytes
    // was written by an editor that saves UTF-8 without a mark.
    if (hasNonAscii(bytes) && isValidUtf8(bytes)) return std::string(bytes);
    if (utf8) *utf8 = false;
    return gbkToUtf8(bytes);
}

// Reads line by line and keeps the entries of the template section in file order. Lines before the
// section, in other sections, without "=" or with an empty key are dropped, and a section header
// that appears again resumes the reading.
TemplateEntries templateEntriesFromText(std::string_view text) {
    TemplateEntries entries;
    bool inSection = false;
    while (!text.empty()) {
        const std::size_t lf = text.find('\n');
        std::string_view line = text.substr(0, lf);
        // The last line may have no line feed; the rest is then consumed whole, which ends the
        // loop.
        text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trimmedBlanks(line);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            // A header line without a closing bracket is skipped and leaves the current section in
            // force.
            const std::size_t close = line.rfind(']');
            if (close != std::string_view::npos) {
                inSection = sameIgnoringAsciiCase(trimmedBlanks(line.substr(1, close - 1)), kTemplateSection);
            }
            continue;
        }
        // Only the first "=" separates key and value: "型号=x轴=10,y轴=5," gives the key "型号" and the
        // value "x轴=10,y轴=5,", whose own signs stay for parseSubValue.
        const std::size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos) continue;
        const std::string key(trimmedBlanks(line.substr(0, equals)));
        if (key.empty()) continue;
        // The first entry of a key counts, as with the INI reading everywhere else.
        const bool seen = std::any_of(entries.begin(), entries.end(),
                                      [&](const auto& entry) { return sameIgnoringAsciiCase(entry.first, key); });
        if (!seen) entries.emplace_back(key, std::string(trimmedBlanks(line.substr(equals + 1))));
    }
    return entries;
}

// nullopt covers a refused name and a missing or unreadable file, which lets callers fall back to
// a built-in template. A file without entries returns an empty list and gets no fallback.
std::optional<TemplateEntries> readTemplateEntries(const std::filesystem::path& folder, std::string_view name) {
    const std::filesystem::path path = templateFile(folder, name);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    const std::optional<std::string> bytes = readFileBytes(path);
    if (!bytes) return std::nullopt;
    return templateEntriesFromText(templateFileText(*bytes));
}

TemplateEntries defaultTemplateEntries() {
    TemplateEntries entries;
    std::string_view rest = defaultTemplateText();
    rest.remove_prefix(rest.find("\r\n") + 2);  // the section line
    while (!rest.empty()) {
        // On the last line find returns npos, and min turns that into the end of the text. The min
        // at the bottom of the loop likewise keeps the step of two from running past it.
        const std::size_t end = std::min(rest.find("\r\n"), rest.size());
        const std::string_view line = rest.substr(0, end);
        const std::size_t equals = line.find('=');
        entries.emplace_back(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1)));
        rest.remove_prefix(std::min(end + 2, rest.size()));
    }
    return entries;
}

// Leaves out the four barcode and QR keys, so that only the keys of text items remain, in entry
// order.
std::vector<std::string> templateItemKeys(const TemplateEntries& entries) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : entries) {
        if (key != kBarcodeKey && key != kBarcodeContentKey && key != kQrKey && key != kQrContentKey) keys.push_back(key);
    }
    return keys;
}

// Overwrites the layout's codes and the placement of each item already in it; entries for fields
// the layout lacks are ignored and add no item. Item widths and heights are not touched, so
// whoever measures text must do so again afterwards.
void applyTemplateEntries(const TemplateEntries& entries, LabelLayout& layout) {
    // Returns "" for a missing key, which the code below treats the same as an entry with an empty
    // value.
    const auto read = [&](std::string_view key) {
        for (const auto& [k, value] : entries) {
            if (sameIgnoringAsciiCase(k, key)) return value;
        }
        return std::string();
    };
    const std::string barcode = read(kBarcodeKey);
    loadRect(barcode, layout.barcodeRect);
    layout.barcodeText = barcodeTextShown(barcode);
    layout.barcodeContent = read(kBarcodeContentKey);
    loadRect(read(kQrKey), layout.qrRect);
    layout.qrContent = read(kQrContentKey);
    for (LabelItem& item : layout.items) {
        const std::string value = read(item.name);
        // Without an entry the item is hidden and parked; its font and value stay as they were.
        // The parked x of 680 pixels is about 179.9 mm.
        if (value.empty()) {
            item.shown = false;
            item.showTitle = true;
            item.left = kParkedLeft;
            item.top = kParkedTop;
            continue;
        }
        item.showTitle = subFlag(value, "显示标题=");
        item.shown = subFlag(value, "标签显示=");
        // Must follow the showTitle line, since the text depends on it. The value already in the
        // item is kept: with the title on, "型号" holding "A1" becomes "型号:A1".
        item.text = displayText(item.showTitle, item.name, item.value);
        item.font.size = subInt(value, "字体大小=");
        item.font.name = sub(value, "字体名称=");
        item.font.bold = subFlag(value, "字体加粗=");
        item.left = subInt(value, "x轴=");
        item.top = subInt(value, "y轴=");
    }
}

// The result only says whether a file was read. The layout is overwritten either way, so false
// does not mean that it kept its former state.
bool loadTemplate(const std::filesystem::path& folder, std::string_view name, LabelLayout& layout) {
    // A missing file reads as the built-in template of that name, or as a file without entries.
    const std::optional<TemplateEntries> entries = readTemplateEntries(folder, name);
    applyTemplateEntries(entries ? *entries : builtInTemplateEntries(name).value_or(TemplateEntries()), layout);
    return entries.has_value();
}

TemplateEntries templateEntries(const LabelLayout& layout) {
    TemplateEntries entries;
    // Four more than the items: position and content for the barcode and for the QR code.
    entries.reserve(layout.items.size() + 4);
    for (const LabelItem& item : layout.items) entries.emplace_back(item.name, itemValue(item));
    // rectValue already ends with a comma, so the sub-key for the readable line can follow
    // directly, closed by a comma of its own.
    entries.emplace_back(kBarcodeKey,
                         rectValue(layout.barcodeRect) + std::string(kBarcodeTextKey) +
                             std::string(flag(layout.barcodeText)) + ",");
    entries.emplace_back(kBarcodeContentKey, layout.barcodeContent);
    entries.emplace_back(kQrKey, rectValue(layout.qrRect));
    entries.emplace_back(kQrContentKey, layout.qrContent);
    return entries;
}

// Checks the name, brings an existing file to GBK, then writes the layout's entries into the
// template section. On failure it returns false and fills error when the caller passed one.
bool saveTemplate(const std::filesystem::path& folder, std::string_view name, const LabelLayout& layout,
                  std::string* error) {
    const std::string problem = templateNameProblem(name);
    if (!problem.empty()) {
        if (error) *error = problem;
        return false;
    }
    const std::filesystem::path path = templateFile(folder, name);
    // A template written as UTF-8 becomes GBK first, so that the rewritten entries and the
    // lines kept as they were share one encoding.
    if (const std::optional<std::string> bytes = readFileBytes(path)) {
        bool utf8 = false;
        const std::string text = templateFileText(*bytes, &utf8);
        // Only a file found to be UTF-8 is rewritten here. If that fails the save stops, because
        // adding GBK entries to UTF-8 lines would leave a file that neither decoding reads
        // properly.
        if (utf8 && !replaceFileBytes(path, utf8ToGbk(text))) {
            if (error) *error = "模板【" + std::string(name) + "】保存失败：无法写入文件 " + pathToUtf8(path) + "，原来的模板没有改动。";
            return false;
        }
    }
    // Opened after the conversion, so that it works on the GBK bytes and not on the earlier ones.
    IniFile file(path);
    if (!file.writeEntries(kTemplateSection, templateEntries(layout))) {
        if (error) {
            *error = "模板【" + std::string(name) + "】保存失败：无法写入文件 " + pathToUtf8(file.path()) +
                     "，原来的模板没有改动。请检查文件是否只读、磁盘是否已满，或字段名称是否含有 = [ ] 这类字符，然后再保存一次。";
        }
        return false;
    }
    return true;
}

std::string templateSavedMessage(std::string_view name) { return "模板【" + std::string(name) + "】保存成功"; }

// Writes the default template under the new name and loads it into layout. On failure layout stays
// as it was. The existing list must be current, since nothing here looks for the file on disk
// before writing it.
bool createTemplate(const std::filesystem::path& folder, std::string_view name,
                    const std::vector<std::string>& existing, LabelLayout& layout, std::string* error) {
    const auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    for (const std::string& other : existing) {
        // Ignores ASCII case because Windows file names do: "ABC" and "abc" would be the same
        // file.
        if (sameIgnoringAsciiCase(other, name)) {
            return fail("您输入的【" + std::string(name) + "】模板名称重复,请重新添加！");
        }
    }
    const std::string problem = templateNameProblem(name);
    if (!problem.empty()) return fail(problem);
    const std::filesystem::path path = templateFile(folder, name);
    if (!replaceFileBytes(path, utf8ToGbk(defaultTemplateText()))) {
        return fail("模板【" + std::string(name) + "】新建失败：无法写入文件 " + pathToUtf8(path) +
                    "。请检查 template 文件夹是否可写，然后再试一次。");
    }
    loadTemplate(folder, name, layout);
    return true;
}

bool deleteTemplate(const std::filesystem::path& folder, std::string_view name, std::size_t listCount,
                    std::string* error) {
    const auto fail = [&](std::string message) {
        if (error) *error = std::move(message);
        return false;
    };
    // Relies on the count the caller passes in and does not look into the folder itself.
    if (listCount == 1) return fail("请至少留一个模板");
    const std::string problem = templateNameProblem(name);
    if (!problem.empty()) return fail(problem);
    const std::filesystem::path path = templateFile(folder, name);
    std::error_code ec;
    // Removing a file that is already gone sets no error, so that case counts as deleted and
    // returns true.
    std::filesystem::remove(path, ec);
    if (ec) {
        return fail("模板【" + std::string(name) + "】删除失败：无法删除文件 " + pathToUtf8(path) + "（" +
                    ec.message() + "）。");
    }
    return true;
}

}  // namespace tarvo
