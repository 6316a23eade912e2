/*
 * Pins the bytes IniFile leaves in a GBK settings file and the values it reads back from one. The
 * fixture tests work in a temporary folder of their own that starts without data.ini; some lay
 * down kSample first, others let a write create the file. Expected contents are written in UTF-8
 * and converted, or edited from a copy of kSample, and then compared with the whole file, so a
 * change to an unrelated line shows up too.
 */
#include "core/ini_file.h"

#include "core/text_codec.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

using test::readFileBytes;
using test::TempDir;
using test::writeFileBytes;

// A file as another program would have left it: GBK, CR LF, comments, odd lines, blanks
// around names and values, a duplicate section and names whose GBK bytes hold "]" and
// letters as second bytes.
const std::string kSample = utf8ToGbk(
    "; settings\r\n"
    "[配置]\r\n"
    "高度 = 600 \r\n"
    "宽度=800\r\n"
    "UserName=张三\r\n"
    "\r\n"
    "[Other]\r\n"
    "Key=Value=With=Equals\r\n"
    "a line without equals\r\n"
    ";Key=commented\r\n"
    "  \r\n"
    "[配置]\r\n"
    "高度=1\r\n"
    "[乚乚]\r\n"
    "乤=lower\r\n"
    "[乚\r\n"
    "empty=\r\n"
    "[编辑框]\r\n"
    "编辑框_线程=20");

class IniFileTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir / "data.ini"; }
    void writeSample() { writeFileBytes(file(), kSample); }
    std::string bytes() const { return readFileBytes(file()); }
    std::string gbk(const std::string& utf8) const { return utf8ToGbk(utf8); }

    // gtest builds a new fixture object for each test, so the folder is new each time and no file
    // carries over from one test to the next.
    TempDir dir;
};

TEST_F(IniFileTest, ReadsLikeTheProfileFunctions) {
    writeSample();
    const IniFile ini(file());
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    };
    // 配置 stands twice in kSample: 高度 must give 600 from the first section, not 1 from the second.
    // An absent entry and an empty one both read as "", so read alone cannot tell them apart.
    const Case cases[] = {
        {"配置", "高度", "600"},              // blanks around key and value ignored
        {"配置", "宽度", "800"},
        {"配置", "username", "张三"},         // names ignore ASCII case
        {"  配置 ", "USERNAME", "张三"},
        {"other", "KEY", "Value=With=Equals"},
        {"Other", ";Key", ""},               // comment lines are no entries
        {"Other", "a line without equals", ""},
        {"配置", "missing", ""},
        {"missing", "高度", ""},
        {"乚乚", "乤", "lower"},             // GBK second bytes "]" and "a"
        {"乚乚", "丄", ""},                  // differs from 乤 only in an ASCII-looking byte
        {"乚乚", "empty", ""},               // "[乚" is no section header
        {"乚乚", "empty", ""},
        {"编辑框", "编辑框_线程", "20"},      // last line without a line break
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.read(c.section, c.key), c.expected);
    }
}

TEST_F(IniFileTest, MissingFileReadsEmpty) {
    const IniFile ini(dir / "none.ini");
    EXPECT_EQ(ini.read("配置", "高度"), "");
    EXPECT_TRUE(ini.keys("配置").empty());
    // Reading must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
}

TEST_F(IniFileTest, KeysInFileOrder) {
    writeSample();
    const IniFile ini(file());
    // Names come back trimmed but in the file's own spelling. The 高度 of the second 配置 section adds
    // no second entry to the list.
    EXPECT_EQ(ini.keys("配置"), (std::vector<std::string>{"高度", "宽度", "UserName"}));
    EXPECT_EQ(ini.keys("OTHER"), (std::vector<std::string>{"Key"}));
    // The line "[乚" has no closing bracket, so it does not end the section and empty still belongs
    // to 乚乚. A parser that took the second byte of 乚 for "]" would split the section here.
    EXPECT_EQ(ini.keys("乚乚"), (std::vector<std::string>{"乤", "empty"}));
    EXPECT_TRUE(ini.keys("missing").empty());
}

// One write and the file around it. An empty before means that no file exists when the write
// starts.
struct WriteCase {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    std::string before;  // UTF-8; stored as GBK
    std::string after;   // UTF-8; expected GBK bytes after the write
};

// Failure messages and test lists name the case instead of dumping its bytes.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class IniWriteTable : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTable, ChangesOnlyTheEntry) {
    const WriteCase& c = GetParam();
    TempDir dir;
    const auto path = dir / "x.ini";
    if (!c.before.empty()) writeFileBytes(path, utf8ToGbk(c.before));
    IniFile ini(path);
    ASSERT_TRUE(ini.write(c.section, c.key, c.value));
    EXPECT_EQ(readFileBytes(path), utf8ToGbk(c.after));
    // Reading drops trailing blanks, so they are cut from the expected value too. For "700" the
    // last non-blank is at 2 and three characters stay; for "" the search gives npos, npos + 1
    // wraps to 0 and the result is empty.
    EXPECT_EQ(ini.read(c.section, c.key), std::string(c.value).substr(0, std::string(c.value).find_last_not_of(' ') + 1));
}

// A replaced value keeps the blanks around it: "k = v " written with "" becomes "k =  ", with both
// blanks left. A new entry goes after the section's last non-blank line, so below ";note" but
// above the blank lines before [b]. Added lines end in CR LF even in a file that uses LF, and a
// last line without a break gets one first. The case names become part of the test names, so they
// must be unique and hold letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTable,
    ::testing::Values(
        WriteCase{"ReplaceInPlaceKeepsSpacingAndSpelling", "配置", "HEIGHT", "700",
                  "; c\r\n[配置]\r\n  Height = 600  \r\nW=1\r\n", "; c\r\n[配置]\r\n  Height = 700  \r\nW=1\r\n"},
        WriteCase{"ReplaceEmptyValue", "s", "k", "值", "[s]\r\nk=\r\nz=1\r\n", "[s]\r\nk=值\r\nz=1\r\n"},
        WriteCase{"ReplaceWithEmpty", "s", "k", "", "[s]\r\nk = v \r\n", "[s]\r\nk =  \r\n"},
        WriteCase{"ReplaceFirstSectionOnly", "s", "k", "2", "[s]\r\nk=1\r\n[s]\r\nk=1\r\n",
                  "[s]\r\nk=2\r\n[s]\r\nk=1\r\n"},
        WriteCase{"AddAfterLastNonBlankLine", "配置", "新", "1", "[配置]\r\na=1\r\n;note\r\n\r\n\r\n[b]\r\nx=1\r\n",
                  "[配置]\r\na=1\r\n;note\r\n新=1\r\n\r\n\r\n[b]\r\nx=1\r\n"},
        WriteCase{"AddToEmptySection", "b", "k", "v", "[a]\r\n[b]\r\n\r\n[c]\r\n", "[a]\r\n[b]\r\nk=v\r\n\r\n[c]\r\n"},
        WriteCase{"AddToLastSectionWithoutLineBreak", "s", "k", "v", "[s]\r\na=1", "[s]\r\na=1\r\nk=v\r\n"},
        WriteCase{"AddToLfOnlyFile", "s", "k", "v", "[s]\na=1\n", "[s]\na=1\nk=v\r\n"},
        WriteCase{"NewSectionAtEnd", "新节", "k", "v", "[a]\r\nx=1\r\n", "[a]\r\nx=1\r\n[新节]\r\nk=v\r\n"},
        WriteCase{"NewSectionAfterMissingLineBreak", "b", "k", "v", "[a]\r\nx=1", "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
        WriteCase{"CreatesFile", "配置", "高度", "600", "", "[配置]\r\n高度=600\r\n"},
        WriteCase{"SectionNameMatchedIgnoringCase", "SECTION", "k", "v", "[Section]\r\n",
                  "[Section]\r\nk=v\r\n"},
        WriteCase{"ValueWithEqualsAndSemicolon", "s", "k", "a=b;c", "[s]\r\n", "[s]\r\nk=a=b;c\r\n"},
        WriteCase{"OddLinesKept", "s", "k", "2", "garbage\r\n[s\r\n[s]\r\nno equals\r\nk=1\r\n\x7f\r\n",
                  "garbage\r\n[s\r\n[s]\r\nno equals\r\nk=2\r\n\x7f\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return std::string(info.param.name); });

TEST_F(IniFileTest, WriteKeepsEveryOtherByte) {
    writeSample();
    IniFile ini(file());
    ASSERT_TRUE(ini.write("编辑框", "编辑框_线程", "30"));
    ASSERT_TRUE(ini.write("配置", "宽度", "1024"));
    // 丄 is not in the section yet, although its GBK bytes equal those of 乤 except for the case of
    // an ASCII letter. Folding case byte by byte would overwrite 乤=lower instead of adding a line.
    ASSERT_TRUE(ini.write("乚乚", "丄", "upper"));
    std::string expected = kSample;
    expected.replace(expected.find(gbk("编辑框_线程=20")), gbk("编辑框_线程=20").size(), gbk("编辑框_线程=30"));
    expected.replace(expected.find(gbk("宽度=800")), gbk("宽度=800").size(), gbk("宽度=1024"));
    const std::string after = gbk("乤=lower\r\n[乚\r\nempty=\r\n");
    // The new line belongs after "empty=", the last line of 乚乚, because "[乚" opens no section of
    // its own.
    expected.insert(expected.find(after) + after.size(), gbk("丄=upper\r\n"));
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(ini.read("乚乚", "乤"), "lower");
    EXPECT_EQ(ini.read("乚乚", "丄"), "upper");
}

TEST_F(IniFileTest, TextOutsideGbkBecomesQuestionMark) {
    IniFile ini(file());
    ASSERT_TRUE(ini.write("s", "k", "a😀€b"));
    // The literal is split because "\x80b" would be read as one longer hex escape. The euro sign
    // is the single byte 0x80 here and survives the round trip, while the emoji is lost for good.
    EXPECT_EQ(bytes(), "[s]\r\nk=a?\x80" "b\r\n");
    EXPECT_EQ(ini.read("s", "k"), "a?€b");
}

TEST_F(IniFileTest, RefusesNamesAndValuesThatWouldBreakTheFile) {
    writeSample();
    IniFile ini(file());
    struct Case {
        std::string section;
        std::string key;
        std::string value;
    };
    // Names are held to a stricter rule than values: an emoji in a key is refused, though in a
    // value it turns into a question mark. The explicit length 3 keeps the NUL inside the string,
    // which a plain literal would cut to "a".
    const Case cases[] = {
        {"", "k", "v"},          {"s", "", "v"},          {"  ", "k", "v"},       {"a]b", "k", "v"},
        {"[a", "k", "v"},        {"s", "k=1", "v"},       {"s", "[k]", "v"},      {"s", "k\r\nx", "v"},
        {"s\n", "k", "v"},       {"s", "k\tk", "v"},      {"s", "k\x01", "v"},    {"s", "k\x7f", "v"},
        {"s", ";k", "v"},        {"s", "k", "line1\r\nline2"}, {"s", "k", "a\rb"}, {"s", "k", "a\nb"},
        {"s", "k", std::string("a\0b", 3)}, {"s", "😀", "v"}, {"s", "k\xff", "v"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section + "/" + c.key + "/" + c.value);
        EXPECT_FALSE(ini.write(c.section, c.key, c.value));
        // The good entry "ok" comes first in the group, so the byte comparison after the loop also
        // proves that a refused group writes none of its entries.
        EXPECT_FALSE(ini.writeEntries(c.section, {{"ok", "1"}, {c.key, c.value}}));
    }
    EXPECT_EQ(bytes(), kSample);
    // An unusable name makes remove return false, whereas a usable name that is merely absent
    // counts as success.
    EXPECT_FALSE(ini.remove("s", "k=1"));
    EXPECT_EQ(bytes(), kSample);
}

TEST_F(IniFileTest, UnchangedValueLeavesTheFileAlone) {
    writeSample();
    IniFile ini(file());
    // The file has "高度 = 600 " with blanks around the value; writing 600 must leave those blanks
    // in place.
    ASSERT_TRUE(ini.write("配置", "高度", "600"));
    ASSERT_TRUE(ini.write("配置", "UserName", "张三"));
    EXPECT_EQ(bytes(), kSample);
}

TEST_F(IniFileTest, RemoveDeletesOnlyThatLine) {
    writeSample();
    IniFile ini(file());
    ASSERT_TRUE(ini.remove("配置", "USERNAME"));
    std::string expected = kSample;
    expected.erase(expected.find(gbk("UserName=张三\r\n")), gbk("UserName=张三\r\n").size());
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(ini.read("配置", "UserName"), "");

    ASSERT_TRUE(ini.remove("编辑框", "编辑框_线程"));  // the last line, without a line break
    // This line has no break after it, so the expected text is cut from there to its end; the
    // [编辑框] header stays although its section is now empty.
    expected.erase(expected.find(gbk("编辑框_线程=20")));
    EXPECT_EQ(bytes(), expected);

    EXPECT_TRUE(ini.remove("配置", "missing"));
    EXPECT_TRUE(ini.remove("missing", "k"));
    EXPECT_EQ(bytes(), expected);

    IniFile none(dir / "none.ini");
    EXPECT_TRUE(none.remove("s", "k"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none.ini"));
}

TEST_F(IniFileTest, WriteEntriesInOneGo) {
    IniFile ini(file());
    ASSERT_TRUE(ini.write("编辑框", "a", "1"));
    ASSERT_TRUE(ini.writeEntries("编辑框", {{"b", "2"}, {"A", "3"}, {"c", "真"}}));
    // "A" matches the existing a, so its value is replaced in place under the old spelling; b and
    // c are appended in the order given.
    EXPECT_EQ(bytes(), gbk("[编辑框]\r\na=3\r\nb=2\r\nc=真\r\n"));
}

// Writing a group of entries at once gives the bytes of writing them one after the other.
TEST_F(IniFileTest, WriteEntriesEqualsWritingOneByOne) {
    // The group repeats names on purpose: k and K are one key, so 2 is followed by 3, and the
    // second 新 must replace the a that the first one has just added.
    const std::vector<std::pair<std::string, std::string>> entries{
        {"k", "2"}, {"新", "a"}, {" Other ", "b"}, {"新", "c"}, {"K", "3"}, {"same", "1"}, {"z", ""}};
    // The starting texts cover an empty one, a section followed by another, a header in other case
    // without a final break, a duplicate section and LF breaks with blank lines at the end.
    for (const std::string before :
         {"", "[s]\r\nk=1\r\nsame=1\r\n\r\n[t]\r\nk=9\r\n", "[t]\r\nx=1\r\n[S]\r\n;c\r\nK = 1 \r\nsame=1",
          "[s]\r\nsame = 1\r\n[s]\r\nk=1\r\n", "x=1\n[s]\nk=1\n\n\n"}) {
        SCOPED_TRACE(before);
        writeFileBytes(dir / "one.ini", utf8ToGbk(before));
        writeFileBytes(dir / "group.ini", utf8ToGbk(before));
        IniFile one(dir / "one.ini");
        for (const auto& [key, value] : entries) ASSERT_TRUE(one.write("s", key, value));
        ASSERT_TRUE(IniFile(dir / "group.ini").writeEntries("s", entries));
        EXPECT_EQ(readFileBytes(dir / "group.ini"), readFileBytes(dir / "one.ini"));
    }
}

TEST_F(IniFileTest, LeavesNoTemporaryFilesAndFailsCleanly) {
    IniFile ini(file());
    // i % 5 gives five keys written four times each, so both adding and replacing run before the
    // folder is searched for leftovers.
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(ini.write("s", "k" + std::to_string(i % 5), std::to_string(i)));
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ++entries;
        EXPECT_EQ(entry.path().filename(), "data.ini");
    }
    EXPECT_EQ(entries, 1);

    // A folder where the file should be: nothing can be written, nothing crashes.
    std::filesystem::create_directory(dir / "folder.ini");
    // A folder holds the path, so the write must report false and the read must give "", with the
    // folder still there afterwards.
    IniFile blocked(dir / "folder.ini");
    EXPECT_FALSE(blocked.write("s", "k", "v"));
    EXPECT_EQ(blocked.read("s", "k"), "");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.ini"));

    // A missing folder is created.
    IniFile nested(dir / "file" / "Options.ini");
    EXPECT_TRUE(nested.write("列表勾选", "型号", "真"));
    EXPECT_EQ(readFileBytes(dir / "file" / "Options.ini"), gbk("[列表勾选]\r\n型号=真\r\n"));
}

TEST_F(IniFileTest, ConcurrentWritersKeepEveryEntry) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([this, t] {
            // Each thread has its own IniFile on the same path, so the writers share no object. A
            // write that started from bytes read before another thread's write would drop that
            // thread's entry. Write results are not checked here; a lost entry shows in the counts
            // below.
            IniFile ini(file());
            for (int i = 0; i < 25; ++i) ini.write("s" + std::to_string(t), "k" + std::to_string(i), std::to_string(i));
        });
    }
    for (std::thread& thread : threads) thread.join();
    const IniFile ini(file());
    for (int t = 0; t < 4; ++t) {
        // 25 keys in each of four sections make 100 entries, and all must have survived.
        EXPECT_EQ(ini.keys("s" + std::to_string(t)).size(), 25u);
        EXPECT_EQ(ini.read("s" + std::to_string(t), "k24"), "24");
    }
}

TEST_F(IniFileTest, HostileFilesDoNotCrash) {
    std::string noise(1 << 18, '\0');
    // Multiplying and shifting gives noise that is the same on every run, so a failure can be
    // repeated. For i = 1, 2654435761 >> 11 is 1296111, whose low byte is 0xEF.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 11);
    for (const std::string& content : {noise, std::string(100000, '['), std::string(100000, '\n'),
                                       std::string("[s]\r\nk=") + std::string(1 << 20, 'x')}) {
        writeFileBytes(file(), content);
        IniFile ini(file());
        // The results of these two calls are ignored because the content may parse as anything;
        // what counts is that they return.
        ini.read("s", "k");
        ini.keys("s");
        // Even here a write must succeed and read back, whether it adds the section or replaces a
        // value of 1 MiB.
        EXPECT_TRUE(ini.write("s", "k", "v"));
        EXPECT_EQ(ini.read("s", "k"), "v");
    }
}

}  // namespace
}  // namespace tarvo
