/*
 * Checks the path of a label template between its INI file and a LabelLayout, in both directions.
 * Loading reads the entries, picks each sub-key out by name and fills items, code rectangles and
 * contents; saving writes them back as GBK and keeps lines it doesn't know. Around that path the
 * tests cover listing, choosing, creating and deleting templates, with the built-in default
 * standing in when its file is absent. Each test that touches files works in its own TempDir, so
 * the tests share only the constant field list and the expected default text.
 */
#include "labels/label_template.h"

#include <gtest/gtest.h>

#include "core/ini_file.h"
#include "core/program_files.h"
#include "core/text_codec.h"
#include "support/temp_dir.h"

namespace tarvo {
namespace {

using test::readFileBytes;
using test::TempDir;
using test::writeFileBytes;

// IMEI and 备注1 have no entry in the default template, so layouts made from this list also show
// what happens to items a template doesn't mention.
const std::vector<std::string> kFields = {"序列号", "型号", "颜色", "容量", "充电", "健康", "IMEI", "备注1"};

// Written out by hand rather than taken from defaultTemplateText, so a change to the built-in text
// shows up as a difference. Item and rectangle values end in a comma because a sub-key without a
// delimiter after it reads as empty; the two content lines are plain name lists and have none, and
// no line break follows the last line.
std::string expectedDefaultText() {
    const std::string font = ",字体大小=8,字体名称=微软雅黑,字体加粗=假,字体倾斜=假,字体删除线=假,字体下划线=假,";
    return "[配置]\r\n"
           "序列号=x轴=44,y轴=95" + font + "显示标题=假,标签显示=真,\r\n"
           "型号=x轴=10,y轴=5" + font + "显示标题=真,标签显示=真,\r\n"
           "颜色=x轴=10,y轴=27" + font + "显示标题=真,标签显示=真,\r\n"
           "容量=x轴=10,y轴=48" + font + "显示标题=真,标签显示=真,\r\n"
           "充电=x轴=111,y轴=27" + font + "显示标题=真,标签显示=真,\r\n"
           "健康=x轴=111,y轴=48" + font + "显示标题=真,标签显示=真,\r\n"
           "条形码=x轴=9,y轴=71,宽度=170,高度=21,\r\n"
           "二维码=x轴=445,y轴=9,宽度=57,高度=57,\r\n"
           "条形码内容=序列号\r\n"
           "二维码内容=序列号,IMEI,型号,颜色,容量";
}

// parseSubValue returns what stands between the sub-key and the next delimiter. The quote case
// replaces "#引号" in both arguments: the search is for a=" and stops at the next quote, which
// leaves q.
TEST(ParseSubValue, SearchesTheSubKeyByName) {
    struct Case {
        std::string value, key, delimiter, expected;
    };
    const Case cases[] = {
        {"x轴=44,y轴=95,", "x轴=", ",", "44"},
        {"y轴=95,x轴=44,", "x轴=", ",", "44"},  // order does not matter
        {"x轴=44,y轴=95", "y轴=", ",", ""},     // no delimiter after it
        {"x轴=44,", "宽度=", ",", ""},          // no such sub-key
        {"字体名称=A,B,", "字体名称=", ",", "A"},  // a name with a comma is cut there
        {"a=\"q\",", "a=#引号", "#引号", "q"},     // "#引号" stands for a double quote
        {"", "x轴=", ",", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(parseSubValue(c.value, c.key, c.delimiter), c.expected) << c.value;
}

// The title is put in front only when there is a value; with an empty value both settings give the
// bare name, which is also how a placeholder looks.
TEST(DisplayText, NameValueAndTitle) {
    EXPECT_EQ(displayText(true, "型号", "X1"), "型号:X1");
    EXPECT_EQ(displayText(true, "型号", ""), "型号");
    EXPECT_EQ(displayText(false, "型号", "X1"), "X1");
    EXPECT_EQ(displayText(false, "型号", ""), "型号");
}

// The built-in text is compared as UTF-8 and the created file as GBK bytes. createTemplate also
// loads the new template into the layout it is given, which the checks on the items rely on.
TEST(LabelTemplate, DefaultTextByteForByte) {
    EXPECT_EQ(defaultTemplateText(), expectedDefaultText());
    TempDir dir;
    LabelLayout layout = makeLabelLayout(kFields);
    std::string error;
    ASSERT_TRUE(createTemplate(dir.path(), "店铺A", {"默认模板"}, layout, &error)) << error;
    EXPECT_EQ(readFileBytes(dir / "店铺A.ini"), utf8ToGbk(expectedDefaultText()));

    const LabelItem& serial = *layout.findItem("序列号");
    EXPECT_EQ(serial.left, 44);
    EXPECT_EQ(serial.top, 95);
    EXPECT_TRUE(serial.shown);
    EXPECT_FALSE(serial.showTitle);
    EXPECT_EQ(serial.font.name, "微软雅黑");
    EXPECT_EQ(serial.font.size, 8);
    const LabelItem& imei = *layout.findItem("IMEI");  // no entry: hidden, parked, title on
    EXPECT_FALSE(imei.shown);
    EXPECT_TRUE(imei.showTitle);
    EXPECT_EQ(imei.left, kParkedLeft);
    EXPECT_EQ(imei.top, kParkedTop);
    EXPECT_EQ(layout.barcodeRect, (LabelRect{9, 71, 170, 21}));
    EXPECT_EQ(layout.qrRect, (LabelRect{445, 9, 57, 57}));
    EXPECT_EQ(layout.barcodeContent, "序列号");
    EXPECT_EQ(layout.qrContent, "序列号,IMEI,型号,颜色,容量");
}

TEST(LabelTemplate, SaveAndLoadRoundTrip) {
    TempDir dir;
    LabelLayout layout = makeLabelLayout(kFields);
    // A reference into the layout, so the edits below are what saveTemplate writes.
    LabelItem& model = *layout.findItem("型号");
    model.left = 12;
    model.top = -3;
    model.font = {0, true, false, false, false, 11, "宋体"};
    model.showTitle = true;
    model.shown = true;
    model.value = "X1";
    layout.barcodeRect = {1, 2, 3, 4};
    layout.qrRect = {5, 6, 7, 7};
    layout.barcodeContent = "IMEI";
    // The empty name between the commas must survive the round trip, so the content is stored as
    // typed and not rebuilt from a list of names.
    layout.qrContent = "型号,,颜色";
    std::string error;
    ASSERT_TRUE(saveTemplate(dir.path(), "t", layout, &error)) << error;
    const std::string bytes = gbkToUtf8(readFileBytes(dir / "t.ini"));
    EXPECT_NE(bytes.find("型号=x轴=12,y轴=-3,字体大小=11,字体名称=宋体,字体加粗=真,显示标题=真,标签显示=真,\r\n"),
              std::string::npos);
    // An untouched item is saved too, with its parking place and default font, rather than left
    // out.
    EXPECT_NE(bytes.find("序列号=x轴=680,y轴=120,字体大小=8,字体名称=微软雅黑,字体加粗=假,显示标题=假,标签显示=假,"),
              std::string::npos);
    EXPECT_EQ(bytes.find("字体倾斜"), std::string::npos);

    LabelLayout loaded = makeLabelLayout(kFields);
    // The value isn't part of the file. It is set before loading because loading rebuilds the text
    // from the value and the title setting, which gives "型号:X1" below.
    loaded.findItem("型号")->value = "X1";
    ASSERT_TRUE(loadTemplate(dir.path(), "t", loaded));
    const LabelItem& back = *loaded.findItem("型号");
    EXPECT_EQ(back.left, 12);
    EXPECT_EQ(back.top, -3);
    EXPECT_EQ(back.font.size, 11);
    EXPECT_EQ(back.font.name, "宋体");
    EXPECT_TRUE(back.font.bold);
    EXPECT_EQ(back.text, "型号:X1");
    EXPECT_EQ(loaded.barcodeRect, layout.barcodeRect);
    EXPECT_EQ(loaded.qrRect, layout.qrRect);
    EXPECT_EQ(loaded.barcodeContent, "IMEI");
    EXPECT_EQ(loaded.qrContent, "型号,,颜色");
}

TEST(LabelTemplate, SavingKeepsUnknownKeysAndDropsTheExtraFontSubKeys) {
    TempDir dir;
    // The default text loses its own section line here, so the old key and the remark sit at the
    // top of the one section, ahead of the known keys.
    writeFileBytes(dir / "t.ini", utf8ToGbk("[配置]\r\n旧字段=x轴=1,y轴=2,\r\n; 备注行\r\n" +
                                            defaultTemplateText().substr(std::string("[配置]\r\n").size())));
    LabelLayout layout = makeLabelLayout(kFields);
    loadTemplate(dir.path(), "t", layout);
    std::string error;
    ASSERT_TRUE(saveTemplate(dir.path(), "t", layout, &error)) << error;
    const std::string text = gbkToUtf8(readFileBytes(dir / "t.ini"));
    // The unknown key and the remark keep their places, while the known lines after them are
    // rewritten in place with the shorter list of font sub-keys.
    EXPECT_TRUE(text.starts_with("[配置]\r\n旧字段=x轴=1,y轴=2,\r\n; 备注行\r\n序列号=x轴=44,y轴=95,字体大小=8,"))
        << text;
    EXPECT_EQ(text.find("字体倾斜"), std::string::npos);
    EXPECT_EQ(text.find("字体删除线"), std::string::npos);
    EXPECT_EQ(text.find("字体下划线"), std::string::npos);
    // One unknown key, the eight fields and the four code keys make 13. IMEI and 备注1 were added by
    // the save, and the remark line is not a key.
    EXPECT_EQ(IniFile(dir / "t.ini").keys("配置").size(), 1 + kFields.size() + 4);
}

TEST(LabelTemplate, FirstStartWithAnEmptyFolder) {
    TempDir dir;
    const auto folder = ProgramFiles(dir.path()).templateFolder();
    std::vector<std::string> names = listTemplates(folder);
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(names.empty());
    // chooseTemplate changes the list it is given: when that is empty, it adds 默认模板 and returns
    // it, so the caller's list and selection agree.
    EXPECT_EQ(chooseTemplate(names, ""), "默认模板");
    EXPECT_EQ(names, std::vector<std::string>{"默认模板"});

    // Without its file, 默认模板 is the built-in default, as in tarvo-cli (not a blank label).
    LabelLayout layout = makeLabelLayout(kFields);
    // The result tells whether a file was read, not whether the layout is usable: here it is false
    // and the layout is filled all the same.
    EXPECT_FALSE(loadTemplate(folder, "默认模板", layout));
    LabelLayout fromText = makeLabelLayout(kFields);
    applyTemplateEntries(defaultTemplateEntries(), fromText);
    EXPECT_EQ(templateEntries(layout), templateEntries(fromText));
    EXPECT_TRUE(layout.findItem("型号")->shown);
    EXPECT_TRUE(std::filesystem::is_empty(folder));  // listing writes no file

    // Another name without a file is a file without entries: everything hidden and parked.
    layout.findItem("型号")->shown = true;
    // The layout still holds the default entries from above, so this also shows that loading
    // clears what an earlier template had set.
    EXPECT_FALSE(loadTemplate(folder, "没有", layout));
    for (const LabelItem& item : layout.items) {
        EXPECT_FALSE(item.shown);
        EXPECT_EQ(item.left, kParkedLeft);
    }
    EXPECT_EQ(layout.barcodeRect.left, 336);  // moved, size kept
    EXPECT_EQ(layout.qrRect.top, 8);

    // The window's first start writes 默认模板 (its text as it stands) and the ready example.
    ASSERT_TRUE(writeStarterTemplates(folder));
    // The example comes first in the sorted list, although 默认模板 is the built-in one.
    EXPECT_EQ(listTemplates(folder), (std::vector<std::string>{"示例模板", "默认模板"}));
    EXPECT_EQ(readFileBytes(dir / "template/默认模板.ini"), utf8ToGbk(defaultTemplateText()));
    LabelLayout example = makeLabelLayout(kFields);
    ASSERT_TRUE(loadTemplate(folder, "示例模板", example));
    EXPECT_EQ(example.barcodeContent, "序列号");
    EXPECT_TRUE(example.findItem("型号")->shown);
    EXPECT_FALSE(example.findItem("序列号")->shown);  // the barcode's readable line shows it
}

// The same text is stored as GBK, as UTF-8 with a byte order mark and as UTF-8 without one.
// Loading has to recognise the encoding by itself, since nothing in the call names it.
TEST(LabelTemplate, Utf8FilesWithAndWithoutAMarkReadLikeGbk) {
    TempDir dir;
    const auto folder = ProgramFiles(dir.path()).templateFolder();
    writeFileBytes(dir / "template/gbk.ini", utf8ToGbk(defaultTemplateText()));
    writeFileBytes(dir / "template/bom.ini", "\xEF\xBB\xBF" + defaultTemplateText());
    writeFileBytes(dir / "template/plain.ini", defaultTemplateText());
    LabelLayout expected = makeLabelLayout(kFields);
    ASSERT_TRUE(loadTemplate(folder, "gbk", expected));
    for (const char* name : {"bom", "plain"}) {
        LabelLayout layout = makeLabelLayout(kFields);
        ASSERT_TRUE(loadTemplate(folder, name, layout));
        // Comparing the entries made from the layouts covers items, rectangles and contents at
        // once.
        EXPECT_EQ(templateEntries(layout), templateEntries(expected)) << name;
    }
    // Saving one writes GBK throughout, the other lines kept.
    std::string error;
    ASSERT_TRUE(saveTemplate(folder, "bom", expected, &error)) << error;
    const std::string saved = readFileBytes(dir / "template/bom.ini");
    // The mark has to go when the file becomes GBK; left in place, it would announce UTF-8 in
    // front of GBK bytes.
    EXPECT_FALSE(saved.starts_with("\xEF\xBB\xBF"));
    EXPECT_NE(saved.find(utf8ToGbk("二维码内容=序列号,IMEI,型号,颜色,容量")), std::string::npos);
}

TEST(LabelTemplate, TheBarcodesReadableLineIsATemplateSetting) {
    TempDir dir;
    const auto folder = ProgramFiles(dir.path()).templateFolder();
    LabelLayout layout = makeLabelLayout(kFields);
    applyTemplateEntries(defaultTemplateEntries(), layout);
    EXPECT_TRUE(layout.barcodeText);  // files without the setting keep the line
    // Only the setting that differs from the default is looked for in the file: the sub-key joins
    // the barcode's own entry, after the height.
    layout.barcodeText = false;
    std::string error;
    ASSERT_TRUE(saveTemplate(folder, "t", layout, &error)) << error;
    EXPECT_NE(readFileBytes(dir / "template/t.ini").find(utf8ToGbk("高度=21,显示文字=假,")), std::string::npos);
    LabelLayout loaded = makeLabelLayout(kFields);
    ASSERT_TRUE(loadTemplate(folder, "t", loaded));
    EXPECT_FALSE(loaded.barcodeText);
}

// Names lose their folder and their extension, in either letter case, and a repeated name is
// listed once. So old/b.ini merges with b.ini, c.ini.ini shows as "c", and files without the
// extension or in a hidden folder are left out.
TEST(LabelTemplate, ListsSubfoldersByBareNameAndLoadsFromTheTopFolder) {
    TempDir dir;
    const auto folder = ProgramFiles(dir.path()).templateFolder();
    writeFileBytes(dir / "template/b.ini", utf8ToGbk(defaultTemplateText()));
    writeFileBytes(dir / "template/A.INI", "");
    writeFileBytes(dir / "template/notes.txt", "");
    writeFileBytes(dir / "template/old/c.ini.ini", utf8ToGbk(defaultTemplateText()));
    writeFileBytes(dir / "template/old/b.ini", "");
    writeFileBytes(dir / "template/.hidden/d.ini", "");
    int subfolders = 0;
    std::vector<std::string> names = listTemplates(folder, [&] { ++subfolders; });
    EXPECT_EQ(names, (std::vector<std::string>{"A", "b", "c"}));
    // The callback runs once for the folder old; the hidden one is not reported.
    EXPECT_EQ(subfolders, 1);
    EXPECT_EQ(chooseTemplate(names, "b"), "b");
    // A name that is no longer listed falls back to the first entry.
    EXPECT_EQ(chooseTemplate(names, "gone"), "A");  // a template is always selected

    // "c" lives in a subfolder: loading looks for template/c.ini only.
    LabelLayout layout = makeLabelLayout(kFields);
    EXPECT_FALSE(loadTemplate(folder, "c", layout));
    EXPECT_FALSE(layout.findItem("序列号")->shown);
}

// The name is checked against the given list, ignoring letter case, and against the rules for file
// names before anything is written. The refused names include Windows device names, which are
// reserved with an extension as well, names ending in a dot or a space, and one of 121 characters.
TEST(LabelTemplate, CreateChecksTheNameFirst) {
    TempDir dir;
    LabelLayout layout = makeLabelLayout(kFields);
    std::string error;
    EXPECT_FALSE(createTemplate(dir.path(), "店铺", {"默认模板", "店铺"}, layout, &error));
    EXPECT_EQ(error, "您输入的【店铺】模板名称重复,请重新添加！");
    EXPECT_FALSE(createTemplate(dir.path(), "shop", {"SHOP"}, layout, &error));  // one file on Windows
    EXPECT_EQ(error, "您输入的【shop】模板名称重复,请重新添加！");
    const std::vector<std::string> refused = {"",   "..",  "../x", "a/b", "a\\b", "a:b", "a?",
                                              "CON", "nul.txt", "com1", "con .x", "CONIN$", "a.", "a ", "a\tb", std::string(121, 'x')};
    for (const std::string& name : refused) {
        error.clear();
        EXPECT_FALSE(createTemplate(dir.path(), name, {}, layout, &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_FALSE(templateNameProblem(name).empty()) << name;
    }
    // None of the refused names, nor the two repeated ones, left a file behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    // These come close to the refused names but are allowed: a space or dot inside the name, and
    // names that merely begin like a device name.
    for (const char* name : {"店铺 2", "a.b", "CONSOLE", "默认模板", "com0x"}) {
        EXPECT_EQ(templateNameProblem(name), "") << name;
    }
    EXPECT_EQ(templateNameProblem("a/b"), "模板名称【a/b】不能用作文件名：不能含有 \\ / : * ? \" < > | 或控制字符。请换一个名称。");
}

// Only the list passed in decides what counts as a repeated name. A file on disk that the list
// lacks is replaced without an error.
TEST(LabelTemplate, CreateOverwritesAFileNotInTheList) {
    TempDir dir;
    writeFileBytes(dir / "x.ini", "old");
    LabelLayout layout = makeLabelLayout(kFields);
    std::string error;
    ASSERT_TRUE(createTemplate(dir.path(), "x", {"默认模板"}, layout, &error)) << error;
    EXPECT_EQ(readFileBytes(dir / "x.ini"), utf8ToGbk(defaultTemplateText()));
}

TEST(LabelTemplate, FailedSaveIsReportedAndLeavesTheOldFileWhole) {
    TempDir dir;
    // A folder where the file should be: the rename over it fails.
    std::filesystem::create_directories(dir / "busy.ini");
    LabelLayout layout = makeLabelLayout(kFields);
    std::string error;
    EXPECT_FALSE(saveTemplate(dir.path(), "busy", layout, &error));
    // The message names the template; only this part is compared, since the rest may depend on the
    // system.
    EXPECT_NE(error.find("模板【busy】保存失败"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(dir / "busy.ini"));

    // Saving checks the name as well, so "../escape" can't write next to the template folder.
    EXPECT_FALSE(saveTemplate(dir.path(), "../escape", layout, &error));
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "escape.ini"));
    EXPECT_EQ(templateSavedMessage("t"), "模板【t】保存成功");
}

// The third argument is the number of templates in the list. With 1 the call refuses before
// touching the file; with 2 the same file is removed.
TEST(LabelTemplate, Delete) {
    TempDir dir;
    writeFileBytes(dir / "a.ini", "");
    std::string error;
    EXPECT_FALSE(deleteTemplate(dir.path(), "a", 1, &error));
    EXPECT_EQ(error, "请至少留一个模板");
    EXPECT_TRUE(std::filesystem::exists(dir / "a.ini"));
    EXPECT_TRUE(deleteTemplate(dir.path(), "a", 2, &error));
    EXPECT_FALSE(std::filesystem::exists(dir / "a.ini"));
    EXPECT_TRUE(deleteTemplate(dir.path(), "only-listed", 2, &error));  // no file: nothing to remove
    // The count would allow this one, so it is the name that is refused.
    EXPECT_FALSE(deleteTemplate(dir.path(), "..", 2, &error));
}

// Numbers are cut toward zero, so -4.5 gives -4 and 7.9 gives 7, and text that is no number gives
// 0. Sub-keys missing from an entry that exists read as 0 or empty, where a missing barcode entry
// would keep the rectangle's size.
TEST(LabelTemplate, OutOfOrderSubKeysAndLenientNumbers) {
    TempDir dir;
    writeFileBytes(dir / "t.ini", utf8ToGbk("[配置]\r\n型号=标签显示=真,y轴=7.9,x轴=-4.5,显示标题=1,字体大小=abc,\r\n"
                                            "条形码=x轴=5,\r\n"));
    LabelLayout layout = makeLabelLayout(kFields);
    loadTemplate(dir.path(), "t", layout);
    const LabelItem& item = *layout.findItem("型号");
    EXPECT_TRUE(item.shown);
    EXPECT_FALSE(item.showTitle);  // only "真" is true
    EXPECT_EQ(item.left, -4);
    EXPECT_EQ(item.top, 7);
    EXPECT_EQ(item.font.size, 0);
    EXPECT_EQ(item.font.name, "");
    EXPECT_EQ(layout.barcodeRect, (LabelRect{5, 0, 0, 0}));
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// The built-in entries and a file created from them must give the same layout, because the default
// is used without a file too.
TEST(LabelTemplate, DefaultEntriesLoadLikeTheCreatedFile) {
    TempDir dir;
    LabelLayout fromFile = makeLabelLayout(kFields);
    std::string error;
    ASSERT_TRUE(createTemplate(dir.path(), "d", {}, fromFile, &error));
    LabelLayout fromText = makeLabelLayout(kFields);
    applyTemplateEntries(defaultTemplateEntries(), fromText);
    EXPECT_EQ(*readTemplateEntries(dir.path(), "d"), defaultTemplateEntries());
    // Only label items are returned, in file order; the four keys for the barcode and the QR code
    // are left out.
    EXPECT_EQ(templateItemKeys(defaultTemplateEntries()),
              (std::vector<std::string>{"序列号", "型号", "颜色", "容量", "充电", "健康"}));
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        EXPECT_EQ(fromText.items[i].left, fromFile.items[i].left);
        EXPECT_EQ(fromText.items[i].shown, fromFile.items[i].shown);
    }
    EXPECT_EQ(fromText.qrContent, fromFile.qrContent);
    // A missing file gives no value at all, which keeps it distinct from a file without entries.
    EXPECT_FALSE(readTemplateEntries(dir.path(), "none").has_value());
}

}  // namespace
}  // namespace tarvo
