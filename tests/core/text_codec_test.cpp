/*
 * Pins down the conversions between UTF-8 and GBK and the repair of malformed UTF-8, byte by byte.
 * Tables of named cases drive one parameterized test per function, and plain tests add round
 * trips, shifted offsets, parallel calls and large inputs. Bad input never fails a conversion in
 * these cases: it yields a replacement, which is a question mark towards GBK and U+FFFD towards
 * UTF-8. How many replacements a broken sequence gives is part of what is checked.
 */
#include "core/text_codec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

const std::string kFffd = "\xEF\xBF\xBD";

struct CodecCase {
    const char* name;
    std::string input;
    std::string expected;
};

// Failure messages and test lists name the case instead of dumping its bytes.
void PrintTo(const CodecCase& c, std::ostream* out) { *out << c.name; }

// GoogleTest takes these names as part of the test name, so they must be unique within a table and
// use only ASCII letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<CodecCase>& info) { return info.param.name; }

class Utf8ToGbk : public ::testing::TestWithParam<CodecCase> {};
TEST_P(Utf8ToGbk, Converts) { EXPECT_EQ(utf8ToGbk(GetParam().input), GetParam().expected); }

// Literals are split after an escape such as \xC4 because a hex escape swallows each hex digit
// that follows, and A, B and C are hex digits. A character cut short gives one question mark (E4
// B8), while a surrogate gives one per byte, three for ED A0 80.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToGbk,
    ::testing::Values(CodecCase{"Empty", "", ""},
                      CodecCase{"Ascii", "key=value\r\n", "key=value\r\n"},
                      CodecCase{"Chinese", "中文ABC", "\xD6\xD0\xCE\xC4" "ABC"},
                      CodecCase{"FullWidthPunctuation", "余额：！", "\xD3\xE0\xB6\xEE\xA3\xBA\xA3\xA1"},
                      CodecCase{"Euro", "€", "\x80"},
                      CodecCase{"EmojiNotInGbk", "a😀b", "a?b"},
                      CodecCase{"ThaiNotInGbk", "\xE0\xB8\x81\xE0\xB8\x82", "??"},
                      CodecCase{"InvalidByte", "a\xFF" "b", "a?b"},
                      CodecCase{"TruncatedAtEnd", "中\xE4\xB8", "\xD6\xD0?"},
                      CodecCase{"TruncatedInMiddle", "\xE4\xB8" "a", "?a"},
                      CodecCase{"Surrogate", "\xED\xA0\x80" "x", "???x"},
                      CodecCase{"Overlong", "\xC0\xAF", "??"}),
    caseName);

class GbkToUtf8 : public ::testing::TestWithParam<CodecCase> {};
TEST_P(GbkToUtf8, Converts) { EXPECT_EQ(gbkToUtf8(GetParam().input), GetParam().expected); }

// A lead byte before an ASCII byte is replaced alone and the ASCII byte survives: 81 7F gives
// U+FFFD and 7F. A trail byte of FF is consumed with its lead, so 81 FF gives a single U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, GbkToUtf8,
    ::testing::Values(CodecCase{"Empty", "", ""},
                      CodecCase{"Ascii", "[config]\r\nk=v", "[config]\r\nk=v"},
                      CodecCase{"Chinese", "\xD6\xD0\xCE\xC4" "ABC", "中文ABC"},
                      CodecCase{"Euro", "\x80", "€"},
                      CodecCase{"InvalidLead", "a\xFF" "b", "a" + kFffd + "b"},
                      CodecCase{"LeadAtEnd", "\xD6\xD0\x81", "中" + kFffd},
                      CodecCase{"LeadBeforeAscii", "\x81\x7F" "z", kFffd + "\x7F" "z"},
                      CodecCase{"LeadBeforeBadTrail", "\x81\xFF" "z", kFffd + "z"}),
    caseName);

TEST(TextCodec, RoundTripThroughGbk) {
    const std::string texts[] = {"请选择服务", "ID-IMEI/SN-单号状态结果", "备注1 日期 时间", "查询次数超时等稍后再试",
                                 "ＡＢＣ１２３，。、；", "Ω αβγ абв ①②③"};
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::string gbk = utf8ToGbk(text);
        // Each text holds non-ASCII characters, so its bytes must change; without this check, two
        // functions that return their input would pass the round trip.
        EXPECT_NE(gbk, text);
        EXPECT_EQ(gbkToUtf8(gbk), text);
    }
}

class SanitizeUtf8 : public ::testing::TestWithParam<CodecCase> {};
TEST_P(SanitizeUtf8, ReplacesMaximalSubparts) {
    const CodecCase& c = GetParam();
    EXPECT_EQ(sanitizeUtf8(c.input), c.expected);
    // Ties the two functions together: input is valid exactly when repairing it changes nothing.
    EXPECT_EQ(isValidUtf8(c.input), c.input == c.expected);
    EXPECT_TRUE(isValidUtf8(sanitizeUtf8(c.input)));
}

// One U+FFFD stands for the longest start of a character that could still have been completed. In
// the Unicode example F1 80 80, E1 80 and C2 give one each, and the stray 80 BF gives two. In ED
// A0 80 the A0 may not follow ED, so all three bytes are replaced singly.
INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeUtf8,
    ::testing::Values(
        CodecCase{"Empty", "", ""},
        CodecCase{"ValidMixed", "a中😀\x7F", "a中😀\x7F"},
        CodecCase{"Boundaries", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
                  "\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        // The example of the Unicode standard for maximal subparts.
        CodecCase{"UnicodeExample", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
                  "a" + kFffd + kFffd + kFffd + "b" + kFffd + "c" + kFffd + kFffd + "d"},
        CodecCase{"OverlongTwoByte", "\xC0\xAF", kFffd + kFffd},
        CodecCase{"OverlongThreeByte", "\xE0\x80\xAF", kFffd + kFffd + kFffd},
        CodecCase{"OverlongFourByte", "\xF0\x80\x80\xAF", kFffd + kFffd + kFffd + kFffd},
        CodecCase{"Surrogate", "\xED\xA0\x80", kFffd + kFffd + kFffd},
        CodecCase{"AboveMax", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd},
        CodecCase{"LeadF5", "\xF5\x80", kFffd + kFffd},
        CodecCase{"TruncatedAtEnd", "ok\xF0\x9F\x98", "ok" + kFffd},
        CodecCase{"LoneContinuation", "\x80x", kFffd + "x"},
        CodecCase{"GbkBytes", "\xD6\xD0\xCE\xC4", kFffd + kFffd + kFffd + kFffd}),
    caseName);

// ASCII is skipped eight bytes at a time: a bad byte or a whole character is found at every
// place in and after such runs, also across the words' edges.
TEST(TextCodec, BadBytesAndCharactersAreFoundAtEveryOffset) {
    // With 19 filler bytes the position passes through two whole words and into the tail. Put at 6
    // or 7, the three-byte character lies across the edge at byte 8.
    for (std::size_t at = 0; at <= 19; ++at) {
        SCOPED_TRACE(at);
        const std::string before(at, 'a');
        const std::string after(19 - at, 'b');
        EXPECT_FALSE(isValidUtf8(before + "\xFF" + after));
        EXPECT_EQ(sanitizeUtf8(before + "\xFF" + after), before + "\xEF\xBF\xBD" + after);
        EXPECT_FALSE(isValidUtf8(before + "\xE4\xB8" + after));  // cut short
        EXPECT_TRUE(isValidUtf8(before + "\xE4\xB8\xAD" + after));
        EXPECT_EQ(sanitizeUtf8(before + "\xE4\xB8\xAD" + after), before + "\xE4\xB8\xAD" + after);
    }
}

TEST(TextCodec, ConcurrentConversionsAgree) {
    const std::string text = "型号：iPhone 14 Pro Max 序列号：F2LXK0ABCDEF 激活状态：已激活 😀";
    const std::string gbk = utf8ToGbk(text);
    std::vector<std::thread> threads;
    // Each thread writes its own element, so no lock is needed, and the counts are read after the
    // joins. The index is captured by value because the loop changes it.
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                if (utf8ToGbk(text) != gbk) ++failures[t];
                if (gbkToUtf8(gbk) != gbkToUtf8(utf8ToGbk(text))) ++failures[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int f : failures) EXPECT_EQ(f, 0);
    // The emoji has no GBK form and comes back as a question mark, which is why the threads
    // compare with the converted text and not with the original.
    EXPECT_EQ(gbkToUtf8(gbk), "型号：iPhone 14 Pro Max 序列号：F2LXK0ABCDEF 激活状态：已激活 ?");
}

TEST(TextCodec, LargeAndHostileInputs) {
    std::string big;
    for (int i = 0; i < 200000; ++i) big += "中文abc😀";
    const std::string gbk = utf8ToGbk(big);
    std::string expected;
    for (int i = 0; i < 200000; ++i) expected += "中文abc?";
    EXPECT_EQ(gbkToUtf8(gbk), expected);

    std::string noise(1 << 20, '\0');
    // Gives the same noise on every run, including zero bytes: index 0 yields 00 and index 1
    // yields BB. No exact output is known for it, so the checks below ask for valid UTF-8 or a
    // non-empty result.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string clean = sanitizeUtf8(noise);
    EXPECT_TRUE(isValidUtf8(clean));
    EXPECT_TRUE(isValidUtf8(gbkToUtf8(noise)));
    const std::string back = utf8ToGbk(noise);
    EXPECT_FALSE(back.empty());
}

}  // namespace
}  // namespace tarvo
