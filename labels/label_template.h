#pragma once
// Label template files: "template/<name>.ini" in the program folder, GBK with CR LF, one
// section "配置". Each field item's entry holds sub-keys such as "x轴=44," that are searched by
// name; the barcode and QR rectangles and contents have entries of their own. Saving rewrites
// only the entries it owns (unknown keys stay) through a temporary file and a rename.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "labels/label_layout.h"

namespace tarvo {

inline constexpr std::string_view kTemplateSection = "配置";
// The list entry shown when the folder holds no template at all (no file is written for it).
inline constexpr std::string_view kDefaultTemplateName = "默认模板";

// The text between the first occurrence of subKey in value and the next delimiter after it;
// "" when either is missing. "#引号" in subKey or delimiter stands for a double quote.
std::string parseSubValue(std::string_view value, std::string_view subKey, std::string_view delimiter);

// The example template written beside 默认模板 on a first start: a label of 50 × 30 mm that
// prints model, colour and capacity, the serial number as a barcode and a QR code.
inline constexpr std::string_view kExampleTemplateName = "示例模板";
const std::string& exampleTemplateText();

// The built-in template written whole by createTemplate, as UTF-8 with CR LF (the file holds
// its GBK bytes), without a line end after the last entry.
const std::string& defaultTemplateText();

// "" when name may name a template file; otherwise the message to show. Refused: the empty
// name, path separators, "." and "..", control characters, characters Windows does not allow
// in file names, a trailing blank or dot, Windows device names (CON, NUL, COM1 …) and names
// longer than 120 bytes.
std::string templateNameProblem(std::string_view name);

// folder / (name + ".ini"); empty when the name is refused.
std::filesystem::path templateFile(const std::filesystem::path& folder, std::string_view name);

// Creates the folder when missing, then lists "*.ini" files of the folder and of every
// subfolder (those starting with "." skipped): each file name with every ".ini" removed (any
// letter case), first occurrence only. afterSubfolder runs after each subfolder (the window
// processes its events there).
std::vector<std::string> listTemplates(const std::filesystem::path& folder,
                                       const std::function<void()>& afterSubfolder = {});

// The list entry to select: `remembered` when it is in the list, else "默认模板" when that is
// in the list, else the first entry. An empty list becomes {"默认模板"}.
std::string chooseTemplate(std::vector<std::string>& names, std::string_view remembered);

// A template's entries of section 配置 in file order (key, value).
using TemplateEntries = std::vector<std::pair<std::string, std::string>>;

// A template file's text as UTF-8. UTF-8 files (with a byte-order mark, which is dropped, or
// valid UTF-8 holding non-ASCII bytes) are taken as they are, *utf8 set; others are GBK.
std::string templateFileText(std::string_view bytes, bool* utf8 = nullptr);
// The entries of section 配置 of a template's text (first entry of a key, keys and values
// trimmed, names compared ignoring ASCII case).
std::vector<std::pair<std::string, std::string>> templateEntriesFromText(std::string_view text);

// The entries of the template file, read as GBK or as UTF-8 (with or without a byte-order
// mark); nullopt when the name is refused or there is no file.
std::optional<TemplateEntries> readTemplateEntries(const std::filesystem::path& folder, std::string_view name);
// The entries of the built-in default text.
TemplateEntries defaultTemplateEntries();
// The built-in templates (默认模板: the default text; 示例模板: the example); nullopt for others.
std::optional<TemplateEntries> builtInTemplateEntries(std::string_view name);
// The file's entries, or the built-in template of that name when there is no file (no entries
// for other names). The window and tarvo-cli read templates through this one rule.
TemplateEntries templateEntriesOrBuiltIn(const std::filesystem::path& folder, std::string_view name);
// A first start: writes 默认模板 and 示例模板 into the folder, each unless its file exists.
// False when a file could not be written.
bool writeStarterTemplates(const std::filesystem::path& folder);
// The keys that name field items (all but 条形码, 条形码内容, 二维码 and 二维码内容).
std::vector<std::string> templateItemKeys(const TemplateEntries& entries);
// Applies entries to the layout as loading a file does (keys compared ignoring ASCII case).
void applyTemplateEntries(const TemplateEntries& entries, LabelLayout& layout);

// Applies the template file to the layout. A missing file acts as the built-in template of that
// name (templateEntriesOrBuiltIn); for other names, or a refused name, as a file without
// entries: every item is hidden and parked, both pictures move to (336, 8). Item values stay;
// texts are recomputed. True when the file was read.
bool loadTemplate(const std::filesystem::path& folder, std::string_view name, LabelLayout& layout);

// The entries that saving writes, in order: one per item, then 条形码, 条形码内容, 二维码, 二维码内容.
TemplateEntries templateEntries(const LabelLayout& layout);

// Writes the layout's entries into the template file, keeping every other line. False with
// *error set to the message to show when the name is refused or the file cannot be written;
// the old file is then whole.
bool saveTemplate(const std::filesystem::path& folder, std::string_view name, const LabelLayout& layout,
                  std::string* error);
std::string templateSavedMessage(std::string_view name);  // "模板【name】保存成功"

// Checks the name against the list (exact, and ignoring ASCII case, since Windows file names
// ignore it), writes the default text over any file of that name and loads it. False with
// *error set when refused or not written; nothing is written then.
bool createTemplate(const std::filesystem::path& folder, std::string_view name,
                    const std::vector<std::string>& existing, LabelLayout& layout, std::string* error);

// Removes the template file. False with *error set when the name is refused, the list holds
// only this one template ("请至少留一个模板"), or the file exists and cannot be removed.
bool deleteTemplate(const std::filesystem::path& folder, std::string_view name, std::size_t listCount,
                    std::string* error);

}  // namespace tarvo
