/*
 * Checks the ResultText helpers that decode escapes, normalise separators, strip tags, read
 * colours, cut text between markers and split it, and also stripHtml. Tables pair an input with
 * the exact bytes expected. The shorter way of unescape is instead compared with
 * unescapeStepByStep over combined pieces, so a change to one must be matched in the other.
 */
#include "engine/result_text.h"

#include "core/html_strip.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvo {
namespace {

// Strings rather than char pointers, because an expected text may hold a NUL byte, as the octal
// case does with its explicit length of 6.
struct TextCase {
    std::string input;
    std::string expected;
};

TEST(ResultTextTest, UnescapeDecodesLiteralAndPercentEscapes) {
    const TextCase cases[] = {
        {"Model: iPhone\\u0020X", "Model: iPhone X"},
        {"%41", "A"},
        {"100%", "100%"},
        {"50% off %zz %4 %u12", "50% off %zz %4 %u12"},
        {"a\r\nb", "a\r\nb"},
        {"a\nb\r\n\nc", "a\nb\r\n\nc"},
        {"\rabc", "abc"},            // one leading CR is dropped
        {"\r\rabc", "\rabc"},
        {"\r\nabc", "\r\nabc"},
        {"\\u4e2d\\u6587", "中文"},
        {"%u4E2D%u6587", "中文"},
        {"%E4", "\xC3\xA4"},         // %XX is the character U+00XX
        {"\\x41\\x4a\\x4A", "AJJ"},
        {"\\101\\0\\7a\\400", std::string("A\0\x07" "a\x20" "0", 6)},
        {"tab\\tnl\\ncr\\rbs\\\\q\\\"v\\vf\\fb\\b", "tab\tnl\ncr\rbs\\q\"v\vf\fb\b"},
        {"\\q\\%41", "q" "A"},       // a backslash before any other character is dropped
        {"it's", "it's"},
        {"\\xZZ", "xZZ"},
        {"\\\\u0041", "A"},          // the \u of an escaped backslash is still turned into %u
        {"\\ud83d\\ude00", "\xF0\x9F\x98\x80"},     // a pair joins into one character
        {"%uD83D%uDE00", "\xF0\x9F\x98\x80"},
        {"%uD83Dx", "\xEF\xBF\xBDx"},              // lone surrogates become U+FFFD
        {"%uDE00%uD83D", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"{$}{//n//}", "\r\n\n"},
        {"", ""},
        {"bad\xFF", "bad\xEF\xBF\xBD"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(ResultText::unescape(c.input), c.expected) << c.input;
}

// Texts whose only escapes are \uXXXX take a shorter way; every sequence of up to three of
// these pieces must come out as the step-by-step way gives it.
TEST(ResultTextTest, UnicodeOnlyTextsDecodeAsEveryStepWould) {
    const std::vector<std::string> pieces = {
        "a", "中", "\\u0041", "\\u4e2D", "\\uD83D", "\\uDE00", "\\u12", "\\u", "\\u007B$}", "{", "$}",
        "\\u007b//n//}", "\\u0000", "\\uFFFF", "\\uZZZZ", "\\u0025u0041", "😀",
    };
    for (const std::string& a : pieces) {
        for (const std::string& b : pieces) {
            for (const std::string& c : pieces) {
                for (const std::string& text : {a, a + b, a + b + c}) {
                    EXPECT_EQ(ResultText::unescape(text), ResultText::unescapeStepByStep(text)) << text;
                }
            }
        }
    }
    // A fixed result as well, since the comparison above would also pass if both ways were wrong
    // alike.
    EXPECT_EQ(ResultText::unescape("\\u5df2\\u6fc0\\u6d3b"), "已激活");
}

// Only the offending backslash is kept and the rest is still decoded: in "C:\temp\" the \t becomes
// a tab while the last backslash stays. Before a raw line break the backslash goes and the break
// remains.
TEST(ResultTextTest, UnescapeKeepsWhatIsNoValidLiteralInsteadOfMakingGarbage) {
    const TextCase cases[] = {
        {"C:\\", "C:\\"},                        // a lone trailing backslash stays
        {"Path: C:\\temp\\", "Path: C:\temp\\"},
        {"a\\'b", "a\\'b"},                      // the apostrophe would have ended the literal
        {"\\'quoted\\'", "\\'quoted\\'"},
        {"x\\\r\ny", "x\r\ny"},
        {"line\rbreak%41", "line\rbreakA"},      // a raw CR inside
        {"中文\\", "中文\\"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(ResultText::unescape(c.input), c.expected) << c.input;
}

// Each replacement is a single pass, so "A:  B" keeps one of its two blanks. "A  :  B" loses both
// pairs, because " : " takes one blank from each side and the later passes take the others.
TEST(ResultTextTest, NormaliseSeparatorsInOrder) {
    const TextCase cases[] = {
        {"Model : iPhone", "Model:iPhone"},
        {"Colour：Red", "Colour:Red"},
        {"A:  B", "A: B"},
        {"A: B", "A:B"},
        {"A :B", "A:B"},
        {"A  :  B", "A:B"},
        {"A :  B", "A:B"},         // " : " first, then ": "
        {"no separator", "no separator"},
        {"a：：b", "a::b"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(ResultText::normaliseSeparators(c.input), c.expected) << c.input;
}

// A tag runs from a "<" to the next ">", whatever lies between, so "<<a>>" leaves the last ">". A
// "<" that is never closed stays, and entities are not decoded.
TEST(ResultTextTest, StripTagsWorksOnBytes) {
    const TextCase cases[] = {
        {"a<b>c</b>d", "acd"},
        {"a<b", "a<b"},
        {"a<b>c<d", "ac<d"},
        {"a>b<c>", "a>b"},
        {"<<a>>", ">"},
        {"x &amp; <br/>y", "x &amp; y"},
        {"", ""},
        {"中<span style='color:red'>文</span>", "中文"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(ResultText::stripTags(c.input), c.expected) << c.input;
}

TEST(ResultTextTest, StripHtmlRemovesCommentsScriptsTagsAndEntities) {
    // Unlike stripTags, this removes entities too; the blanks on both sides of &amp; stay, which
    // gives the double blank.
    EXPECT_EQ(stripHtml("<B>Locked</b> &amp; <!-- x --><script>y()</script>ok&nbsp;<STYLE>p{}</style>!"),
              "Locked  ok!");
}

// After the leading "#" signs, characters are read in pairs as red, green and blue, with red in
// the lowest byte. Non-hex characters add nothing to their pair: "red" is "re" and "d", so 0E and
// 0D, giving 0x000D0E. "#F00" is likewise F0 and 0, not a doubled short form.
TEST(ResultTextTest, ColourFromTextReadsHexPairs) {
    struct Case {
        const char* text;
        Colour colour;
    };
    const Case cases[] = {
        {"#00FF00", 0x00FF00}, {"#FF8000", 0x0080FF}, {"#F00", 0x0000F0}, {"green", 0x00EE00},
        {"red", 0x000D0E},     {"", 0},                {"#", 0},           {"##ff0000", 0x0000FF},
        {"#0000ff", 0xFF0000}, {"#ffffff", 0xFFFFFF},  {"#中文ff", 0x00FF00},  {"#1z2", 0x00000201},
    };
    for (const Case& c : cases) EXPECT_EQ(ResultText::colourFromText(c.text), c.colour) << c.text;
}

// "#引号" in a marker stands for a double quote. A missing marker or a start past the end gives an
// empty text, which callers cannot tell from markers with nothing between them. Ignoring case
// affects only the search, so "Red" keeps its capital.
TEST(ResultTextTest, TextBetweenFindsMarkersFromAStartPosition) {
    struct Case {
        const char* text;
        const char* left;
        const char* right;
        int start;
        bool ignoreCase;
        const char* expected;
    };
    const Case cases[] = {
        {"a[x]b[y]", "[", "]", 1, false, "x"},
        {"a[x]b[y]", "[", "]", 0, false, "x"},
        {"a[x]b[y]", "[", "]", 3, false, "y"},
        {"a[x]b[y]", "[", "]", 99, false, ""},
        {"a[x", "[", "]", 1, false, ""},
        {"ax]", "[", "]", 1, false, ""},
        {"style=\"color:red;\">", "color:", "#引号>", 1, false, "red;"},
        {"<SPAN STYLE=\"COLOR:Red\">", "span style=#引号color:", "#引号>", 1, true, "Red"},
        {"<SPAN STYLE=\"COLOR:Red\">", "span style=#引号color:", "#引号>", 1, false, ""},
        {"ab", "", "b", 1, false, "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResultText::textBetween(c.text, c.left, c.right, c.start, c.ignoreCase), c.expected) << c.text;
    }
}

TEST(ResultTextTest, SplitNonEmptyDropsEmptyPieces) {
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(ResultText::splitNonEmpty("a,,b,"), (Pieces{"a", "b"}));
    EXPECT_EQ(ResultText::splitNonEmpty(",,"), Pieces{});
    EXPECT_EQ(ResultText::splitNonEmpty(""), Pieces{});
    EXPECT_EQ(ResultText::splitNonEmpty("x\r\n\r\ny\r\n", "\r\n"), (Pieces{"x", "y"}));
    // The separator counts only as a whole, so a lone LF does not split; an empty separator,
    // below, leaves the text in one piece.
    EXPECT_EQ(ResultText::splitNonEmpty("x\ny", "\r\n"), Pieces{"x\ny"});
    EXPECT_EQ(ResultText::splitNonEmpty("a,b", ""), Pieces{"a,b"});
}

}  // namespace
}  // namespace tarvo
