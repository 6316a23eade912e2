/*
 * Runs patterns through a RegexMatcher and checks what it holds afterwards. execute compiles the
 * pattern, scans the subject and keeps the results; matchText, groupText and replaceAll work from
 * that state, so a check always depends on the last execute before it. Two tables cover plain
 * matching and replacement, while single tests cover positions, repeated use of one object,
 * rejected patterns and large or malformed input. The rewrite that keeps case folding inside ASCII
 * is tested both by its output and through matching. stripHtml is checked as well, also from
 * several threads.
 */
#include "core/regex_matcher.h"

#include "core/html_strip.h"
#include "core/regex_ascii_case.h"
#include "core/text_codec.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace tarvo {
namespace {

// Matches are numbered from 1 up to and including matchCount(), unlike the vector they are copied
// into.
std::vector<std::string> allMatches(const RegexMatcher& m) {
    std::vector<std::string> out;
    for (int i = 1; i <= m.matchCount(); ++i) out.push_back(m.matchText(i));
    return out;
}

// One row of inputs for execute and the complete list of match texts in order. An empty list means
// that the pattern was accepted but found nothing; a rejected pattern cannot be a row here, since
// the test asserts that execute succeeds.
struct MatchCase {
    const char* name;
    std::string pattern;
    std::string subject;
    // The three flags are neighbouring bools in the order execute takes them, so a swapped pair in
    // a row would still compile.
    bool caseSensitive;
    bool multiline;
    bool global;
    std::vector<std::string> expected;
};

// Failure messages and test lists name the case instead of dumping its bytes.
void PrintTo(const MatchCase& c, std::ostream* out) { *out << c.name; }

class RegexMatchTable : public ::testing::TestWithParam<MatchCase> {};

TEST_P(RegexMatchTable, FindsExpectedMatches) {
    const MatchCase& c = GetParam();
    RegexMatcher m;
    ASSERT_TRUE(m.execute(c.pattern, c.subject, c.caseSensitive, c.multiline, c.global));
    EXPECT_EQ(allMatches(m), c.expected);
}

// The lambda at the end turns row names into test names, so they must be unique and free of blanks
// and punctuation. EmptyMatchesAfterRun shows how scanning goes on: in "baaac", a* matches empty
// before b, then aaa, then empty before c and once more at the end, which makes four matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegexMatchTable,
    ::testing::Values(
        // Splitting an import list into identifiers.
        MatchCase{"ImportSplit", "[0-9a-zA-Z]+", "ab-12 CD", false, true, true, {"ab", "12", "CD"}},
        MatchCase{"ImportSplitChineseAndCrLf", "[0-9a-zA-Z]+", "353\r\n序列号F2LX\n\n  x", false, true, true,
                  {"353", "F2LX", "x"}},
        // Ignore case is the default.
        MatchCase{"LowerPatternMatchesUpperText", "abc", "xABCx", false, true, true, {"ABC"}},
        MatchCase{"CaseSensitiveDoesNot", "abc", "xABCx abc", true, true, true, {"abc"}},
        MatchCase{"CaselessNonAscii", "ä", "Ä", false, true, true, {"Ä"}},
        // Ignoring case never crosses the ASCII border (U+212A KELVIN SIGN, U+017F LONG S).
        MatchCase{"KelvinSignIsNoK", "[0-9a-zA-Z]+", "35\u212A99", false, true, true, {"35", "99"}},
        MatchCase{"LongSIsNoS", "s", "s\u017FS", false, true, true, {"s", "S"}},
        MatchCase{"KMatchesOnlyKs", "k+", "kK\u212Ak", false, true, true, {"kK", "k"}},
        MatchCase{"KelvinMatchesOnlyKelvin", "\u212A", "kK\u212A", false, true, true, {"\u212A"}},
        MatchCase{"EscapedKelvin", "\\u212A", "kK\u212A", false, true, true, {"\u212A"}},
        MatchCase{"EscapedK", "\\x4B", "kK\u212A", false, true, true, {"k", "K"}},
        MatchCase{"NegatedClassTakesKelvin", "[^a-z]+", "ab\u212Acd", false, true, true, {"\u212A"}},
        MatchCase{"RangeAroundKelvin", "[\\u2100-\\u21FF]", "k\u212A", false, true, true, {"\u212A"}},
        MatchCase{"ClassWithHyphen", "[k-]+", "K-k\u212A", false, true, true, {"K-k"}},
        MatchCase{"QuotedRun", "\\Qk.s\\E", "K.S k.s kXs \u212A.s", false, true, true, {"K.S", "k.s"}},
        MatchCase{"NamedGroupAndBackReference", "(?<sk>s)\\k<sk>", "ss sS \u017Fs", false, true, true, {"ss", "sS"}},
        MatchCase{"LookBehind", "(?<=k)s", "ks Ks \u212As", false, true, true, {"s", "s"}},
        MatchCase{"CaseSensitiveKelvin", "K", "kK\u212A", true, true, true, {"K"}},
        // Global or only the first match.
        MatchCase{"NotGlobalGivesFirst", "\\d+", "a1b22c333", false, true, false, {"1"}},
        MatchCase{"GlobalGivesAll", "\\d+", "a1b22c333", false, true, true, {"1", "22", "333"}},
        // "." matches neither CR nor LF; [\s\S] matches anything.
        MatchCase{"DotStopsAtLineBreaks", "a.+", "abc\r\nad\nae", false, true, true, {"abc", "ad", "ae"}},
        MatchCase{"AnyCharClass", "a[\\s\\S]+z", "a\r\nb\nz", false, true, true, {"a\r\nb\nz"}},
        // Multiline: ^ and $ at line breaks (CR, LF, CR LF); without it, only at the ends.
        MatchCase{"MultilineAnchors", "^\\w+$", "one\r\ntwo\nthree\rfour", false, true, true,
                  {"one", "two", "three", "four"}},
        MatchCase{"SingleLineAnchors", "^\\w+$", "one\ntwo", false, false, true, {}},
        MatchCase{"DollarOnlyAtVeryEnd", "a$", "a\n", false, false, true, {}},
        // Lazy and bounded quantifiers, alternation.
        MatchCase{"Lazy", "<.+?>", "<a><b>", false, true, true, {"<a>", "<b>"}},
        MatchCase{"Bounded", "&.{1,8};", "&nbsp; &averyverylong; &x;", false, true, true, {"&nbsp;", "&x;"}},
        MatchCase{"Alternation", "cat|dog", "dog cat bird", false, true, true, {"dog", "cat"}},
        // ECMAScript escapes and classes.
        MatchCase{"UnicodeEscape", "\\u4E2D+", "中中文", false, true, true, {"中中"}},
        MatchCase{"HexEscape", "\\x41", "zAz", true, true, true, {"A"}},
        MatchCase{"EmptyClassMatchesNothing", "a[]", "a", false, true, true, {}},
        MatchCase{"NegatedEmptyClassMatchesAnything", "a[^]", "a\nb", false, true, true, {"a\n"}},
        MatchCase{"UnsetBackReferenceIsEmpty", "(a)?b\\1c", "bc", false, true, true, {"bc"}},
        // Empty matches advance by one character (a whole UTF-8 character, CR LF as one).
        MatchCase{"EmptyMatchesAdvance", "x*", "ab", false, true, true, {"", "", ""}},
        MatchCase{"EmptyMatchesAfterRun", "a*", "baaac", false, true, true, {"", "aaa", "", ""}},
        MatchCase{"EmptyMatchesMultibyte", "(?:)", "中文", false, true, true, {"", "", ""}},
        MatchCase{"LineStartsWithCrLf", "^", "a\r\nb", false, true, true, {"", ""}},
        // Colour codes of result texts.
        MatchCase{"ColourCode", "#([a-fA-F\\d]{6}|[a-fA-F\\d]{3})", "<font color=#FF0000>x</font> #abc", false, true,
                  true, {"#FF0000", "#abc"}}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.name); });

struct ReplaceCase {
    const char* name;
    std::string pattern;
    std::string subject;
    bool global;
    // May hold $ forms: $$ is a dollar sign, $& the match, $` the text before it, $' the text
    // after it, and $1 and up are groups. A form that fits none of these stays as written.
    std::string replacement;
    std::string expected;
};

// Failure messages and test lists name the case instead of dumping its bytes.
void PrintTo(const ReplaceCase& c, std::ostream* out) { *out << c.name; }

class RegexReplaceTable : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(RegexReplaceTable, Replaces) {
    const ReplaceCase& c = GetParam();
    RegexMatcher m;
    ASSERT_TRUE(m.execute(c.pattern, c.subject, false, true, c.global));
    // replaceAll is not given the subject again: it uses the one execute kept, and replaces just
    // the matches that were collected, so global off changes only the first.
    EXPECT_EQ(m.replaceAll(c.replacement), c.expected);
}

// Two digits name a group only if there are that many: with eleven groups $11 is the last one, but
// with a single group $10 is read as $1 followed by a 0, which gives "a0". A group that exists but
// took no part is replaced by nothing, while a group number that does not exist stays in the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegexReplaceTable,
    ::testing::Values(
        ReplaceCase{"BlankLineRemoval", "\\n\\s*\\r", "A\r\n\r\nB\r\n \r\nC", true, "", "A\r\nB\r\nC"},
        ReplaceCase{"GroupReferences", "(\\w+)=(\\w+)", "a=1, b=2", true, "$2:$1", "1:a, 2:b"},
        ReplaceCase{"OnlyFirstWithoutGlobal", "\\d", "1 2 3", false, "#", "# 2 3"},
        ReplaceCase{"DollarForms", "b", "abc", true, "[$$|$&|$`|$']", "a[$|b|a|c]c"},
        ReplaceCase{"UnknownGroupIsLiteral", "(b)", "abc", true, "$2$1$0$x$", "a$2b$0$x$c"},
        ReplaceCase{"TwoDigitGroup", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)", "abcdefghijk", true, "$11$10$1",
                    "kja"},
        ReplaceCase{"TwoDigitFallsBackToOne", "(a)", "a", true, "$10", "a0"},
        ReplaceCase{"UnsetGroupIsEmpty", "(x)?b", "abc", true, "[$1]", "a[]c"},
        ReplaceCase{"EmptyMatchesInsert", "x*", "ab", true, "-", "-a-b-"},
        ReplaceCase{"NoMatchKeepsSubject", "zzz", "abc", true, "-", "abc"}),
    [](const ::testing::TestParamInfo<ReplaceCase>& info) { return std::string(info.param.name); });

TEST(RegexMatcher, HtmlPatternStripsTagsEntitiesAndComments) {
    EXPECT_EQ(stripHtml("a<br>b&nbsp;<!-- note -->c"), "abc");
    EXPECT_EQ(stripHtml("a<BR/>b&NBSP;c"), "abc");
    // The name between & and ; has 13 letters, too long to be taken for an entity, so the text
    // survives whole.
    EXPECT_EQ(stripHtml("x&averyverylong;y"), "x&averyverylong;y");
    // Script and style lose their content along with their tags, and the bare < inside the script
    // does not upset the removal.
    EXPECT_EQ(stripHtml("<SCRIPT>var a = 1 < 2;</SCRIPT>ok<style>\r\np{}\r\n</style>"), "ok");
    EXPECT_EQ(stripHtml("<!--multi\r\nline-->型号：<b>iPhone</b>"), "型号：iPhone");
    EXPECT_EQ(stripHtml(""), "");
}

TEST(RegexMatcher, QuoteMarkerOnlyWhenAsked) {
    RegexMatcher m;
    // With the last flag on, the marker in the pattern becomes a double quote before matching, but
    // the subject is left alone. That is why the quoted red is found and the x between markers is
    // not.
    ASSERT_TRUE(m.execute("=#引号(\\w+)#引号", "a=\"red\" b=#引号x#引号", false, true, true, true));
    EXPECT_EQ(m.pattern(), "=\"(\\w+)\"");
    ASSERT_EQ(m.matchCount(), 1);
    EXPECT_EQ(m.groupText(1, 1), "red");

    // Without the flag the marker is ordinary text, so the same pattern and subject now give x.
    ASSERT_TRUE(m.execute("=#引号(\\w+)#引号", "a=\"red\" b=#引号x#引号"));
    EXPECT_EQ(m.pattern(), "=#引号(\\w+)#引号");
    ASSERT_EQ(m.matchCount(), 1);
    EXPECT_EQ(m.groupText(1, 1), "x");
}

TEST(RegexMatcher, GroupsAndPositions) {
    RegexMatcher m;
    ASSERT_TRUE(m.execute("(\\d+)-(x)?(\\w)", "号 12-a 34-xb"));
    ASSERT_EQ(m.matchCount(), 2);
    EXPECT_EQ(m.groupCount(), 3);

    int pos = 99;
    EXPECT_EQ(m.matchText(1, &pos), "12-a");
    EXPECT_EQ(pos, 4);  // bytes: "号" is three, then a blank
    EXPECT_EQ(m.matchText(2, &pos), "34-xb");
    // The first match fills bytes 4 to 7 and a blank follows, so this one starts at 9. Its dash is
    // byte 11, which puts x at 12 and b at 13 in the checks below.
    EXPECT_EQ(pos, 9);
    EXPECT_EQ(m.groupText(2, 3, &pos), "b");
    EXPECT_EQ(pos, 13);
    EXPECT_EQ(m.groupText(2, 2, &pos), "x");
    EXPECT_EQ(pos, 12);
    // A group that took no part in its match.
    EXPECT_EQ(m.groupText(1, 2, &pos), "");
    // The empty text alone could also come from a group that matched nothing at some place; the -1
    // tells the two apart.
    EXPECT_EQ(pos, -1);
    // Indexes outside the collection.
    EXPECT_EQ(m.matchText(0, &pos), "");
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(m.matchText(3), "");
    // Group 0 is no alias for the whole match: groups are numbered from 1 to groupCount().
    EXPECT_EQ(m.groupText(1, 0), "");
    EXPECT_EQ(m.groupText(1, 4), "");
    EXPECT_EQ(m.groupText(3, 1), "");
}

TEST(RegexMatcher, GroupPositionIsWhereTheGroupMatched) {
    // The group text also occurs earlier inside the match; the position is the group's own.
    RegexMatcher m;
    // Case is ignored by default, so (A) takes the second a. Both groups then hold the same text,
    // at bytes 1 and 3.
    ASSERT_TRUE(m.execute("(a)b(A)", "xaBa"));
    int pos = 0;
    EXPECT_EQ(m.groupText(1, 2, &pos), "a");
    EXPECT_EQ(pos, 3);
    EXPECT_EQ(m.groupText(1, 1, &pos), "a");
    EXPECT_EQ(pos, 1);
}

TEST(RegexMatcher, GroupCountNeedsAMatch) {
    RegexMatcher m;
    ASSERT_TRUE(m.execute("(a)(b)", "xyz"));
    EXPECT_EQ(m.matchCount(), 0);
    // The pattern has two groups, but they are only counted once there is a match.
    EXPECT_EQ(m.groupCount(), 0);
    ASSERT_TRUE(m.execute("(a)(b)", "ab"));
    EXPECT_EQ(m.groupCount(), 2);
}

TEST(RegexMatcher, RejectedPatternLeavesNoCollection) {
    RegexMatcher m;
    // A successful run comes first, so that the loop shows old results being dropped and not
    // merely an object that was never filled.
    ASSERT_TRUE(m.execute("\\d", "1 2"));
    ASSERT_EQ(m.matchCount(), 2);
    // In turn: an unclosed group, a quantifier and a range with their bounds reversed, a
    // quantifier with nothing to repeat, and a byte that cannot occur in UTF-8.
    for (const char* bad : {"(", "a{2,1}", "[z-a]", "*", "\xff"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(m.execute(bad, "1 2 ("));
        EXPECT_EQ(m.matchCount(), 0);
        EXPECT_EQ(m.groupCount(), 0);
        EXPECT_EQ(m.replaceAll("x"), "");
        EXPECT_EQ(m.matchText(1), "");
        // Unlike the results, the pattern is kept after a rejection, so a caller can still tell
        // which one was refused.
        EXPECT_EQ(m.pattern(), bad);
    }
}

TEST(RegexMatcher, FreshObjectIsEmpty) {
    RegexMatcher m;
    EXPECT_EQ(m.pattern(), "");
    EXPECT_EQ(m.matchCount(), 0);
    // Nothing was executed, so there is no subject to give back. After a successful execute
    // without matches the subject would be returned instead.
    EXPECT_EQ(m.replaceAll("x"), "");
    EXPECT_EQ(m.matchText(1), "");
}

TEST(RegexMatcher, ExecuteReplacesEarlierResults) {
    RegexMatcher m;
    // Leaves two matches with two groups each, so anything left over would show in the counts
    // after the next call.
    ASSERT_TRUE(m.execute("(a)(b)", "ab ab"));
    ASSERT_TRUE(m.execute("c", "c"));
    EXPECT_EQ(m.matchCount(), 1);
    EXPECT_EQ(m.groupCount(), 0);
    EXPECT_EQ(m.groupText(1, 1), "");
    EXPECT_EQ(m.replaceAll("d"), "d");
}

TEST(RegexMatcher, RepeatedPatternWithOtherFlags) {
    // The same pattern again, with each flag changed in turn, must match by the new flags.
    RegexMatcher m;
    // If a compiled pattern is kept for the next call, its flags must be part of what identifies
    // it. The defaults ignore case and match at line breaks, so both lines are found here.
    ASSERT_TRUE(m.execute("^abc$", "ABC\nabc"));
    EXPECT_EQ(m.matchCount(), 2);
    ASSERT_TRUE(m.execute("^abc$", "ABC\nabc", true));
    EXPECT_EQ(allMatches(m), (std::vector<std::string>{"abc"}));
    // Without multiline, ^ and $ hold only at the ends of the whole subject, and two lines are
    // more than the pattern allows.
    ASSERT_TRUE(m.execute("^abc$", "ABC\nabc", false, false));
    EXPECT_EQ(m.matchCount(), 0);
    ASSERT_TRUE(m.execute("^abc$", "ABC\nabc", false, true, false));
    EXPECT_EQ(allMatches(m), (std::vector<std::string>{"ABC"}));
    ASSERT_TRUE(m.execute("#引号", "\"#引号", false, true, true, true));
    EXPECT_EQ(allMatches(m), (std::vector<std::string>{"\""}));
    ASSERT_TRUE(m.execute("#引号", "\"#引号"));
    EXPECT_EQ(allMatches(m), (std::vector<std::string>{"#引号"}));
    // A rejected pattern in between must not spoil the next use of one that worked before.
    EXPECT_FALSE(m.execute("(", "("));
    ASSERT_TRUE(m.execute("^abc$", "abc"));
    EXPECT_EQ(m.matchCount(), 1);
}

TEST(RegexMatcher, StripHtmlFromSeveralThreads) {
    std::vector<std::thread> threads;
    // One counter per thread: the threads write to different elements and need no lock, and the
    // checks are left to the main thread.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 500; ++i) {
                // Each thread has its own range of numbers, 0 to 499, 1000 to 1499 and so on, so a
                // result mixed up between threads would be noticed.
                const std::string n = std::to_string(t * 1000 + i);
                if (stripHtml("<b>" + n + "</b>&amp;<br>") != n) ++wrong[t];
            }
        });
    }
    // The counters may be read only after the joins, and destroying a thread that was not joined
    // would end the program.
    for (std::thread& thread : threads) thread.join();
    for (const int w : wrong) EXPECT_EQ(w, 0);
}

TEST(RegexMatcher, InvalidUtf8SubjectIsMatchedAroundTheBadBytes) {
    // The literals are split because a hex escape swallows all hex digits after it: written in one
    // piece, the 12 and the c and d would become part of the escapes. \xe4\xb8 is a three-byte
    // character without its last byte, and \x80 a continuation byte with no start.
    const std::string subject = std::string("ab\xff\xfe") + "12" + "\xe4\xb8" + "cd\x80";
    RegexMatcher m;
    ASSERT_TRUE(m.execute("[0-9a-z]+", subject));
    EXPECT_EQ(allMatches(m), (std::vector<std::string>{"ab", "12", "cd"}));
    // The bad bytes are not matched, yet they are copied to the output unchanged.
    EXPECT_EQ(m.replaceAll("<$&>"), std::string("<ab>\xff\xfe<12>\xe4\xb8<cd>\x80"));

    // Empty matches step over invalid bytes too.
    ASSERT_TRUE(m.execute("x*", std::string("\xff\x80\x80z")));
    // Only a lower bound, which leaves open how many empty matches fall among the invalid bytes.
    EXPECT_GE(m.matchCount(), 2);
    EXPECT_EQ(m.replaceAll(""), std::string("\xff\x80\x80z"));
}

TEST(RegexMatcher, NoHangOnCatastrophicBacktracking) {
    RegexMatcher m;
    const std::string subject(40, 'a');
    // The nested quantifiers can split 40 letters in 2 to the 39th ways, and without a b plain
    // backtracking would try them all. The expected result is a success without matches, not a
    // failure.
    EXPECT_TRUE(m.execute("(a+)+b", subject));
    EXPECT_EQ(m.matchCount(), 0);
}

// No character outside ASCII matches an ASCII letter, and the two that Unicode folds into
// ASCII match no ASCII letter either.
TEST(RegexMatcher, IgnoringCaseNeverCrossesTheAsciiBorder) {
    std::string nonAscii;
    for (char32_t c = 0x80; c < 0x110000; ++c) {
        // These are surrogates, which have no valid UTF-8 form. All other code points from 0x80 up
        // go into one subject, so a single execute tests a pattern against all of them.
        if (c >= 0xD800 && c < 0xE000) continue;
        appendUtf8(nonAscii, c);
    }
    RegexMatcher m;
    for (const char* pattern : {"[a-z]", "[A-Z]", "k|s|K|S", "[ks]", "\\x4B", "\\w"}) {
        ASSERT_TRUE(m.execute(pattern, nonAscii)) << pattern;
        EXPECT_EQ(m.matchCount(), 0) << pattern;
    }
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (const char* pattern : {"\u212A", "\u017F", "[\u212A\u017F]", "[\\u0100-\\uFFFF]"}) {
        ASSERT_TRUE(m.execute(pattern, letters)) << pattern;
        EXPECT_EQ(m.matchCount(), 0) << pattern;
    }
}

TEST(RegexMatcher, RewriteKeepsPatternsWithoutTheBorderLetters) {
    for (const char* pattern : {"abc", "[0-9a-fA-F]{6}", "\\n\\s*\\r", "(?:x|y)+", "\\d\\D\\w\\W\\S"}) {
        // \s and \S are classes and not the letter s, so they must pass through untouched.
        EXPECT_EQ(restrictCaseFoldingToAscii(pattern), pattern);
    }
    // Of the ASCII letters, only k and s have a case partner outside ASCII. The rewrite switches
    // case folding off for that item alone and spells out both cases.
    EXPECT_EQ(restrictCaseFoldingToAscii("k+"), "(?-i:[kK])+");
    EXPECT_EQ(restrictCaseFoldingToAscii("[^a-z]"), "(?-i:[^a-zA-Z])");
    // The capital is added after the hyphen, which must therefore be escaped: s-S would be a range
    // with its bounds reversed.
    EXPECT_EQ(restrictCaseFoldingToAscii("[s-]"), "(?-i:[s\\-S])");
    // The letters of a group name are not matched against the subject, so rewriting them would
    // break the reference.
    EXPECT_EQ(restrictCaseFoldingToAscii("(?<ks>x)\\k<ks>"), "(?<ks>x)\\k<ks>");
}

// A scan that the engine gives up part-way (here the match limit of catastrophic
// backtracking) is a failure, not a shorter list of matches.
TEST(RegexMatcher, GivingUpPartWayIsAFailure) {
    RegexMatcher m;
    // Two x are found before the scan reaches the run of a, where the b keeps $ from matching.
    // Returning just those two would look like a full answer although another x stands at the end.
    const std::string subject = "x x " + std::string(40, 'a') + "b x";
    EXPECT_FALSE(m.execute("x|(a+)+$", subject));
    EXPECT_EQ(m.matchCount(), 0);
    EXPECT_EQ(m.matchText(1), "");
    EXPECT_EQ(m.replaceAll(""), "");
    // The next execute works as usual.
    ASSERT_TRUE(m.execute("x", subject));
    EXPECT_EQ(m.matchCount(), 3);
}

TEST(RegexMatcher, LargeSubject) {
    std::string subject;
    for (int i = 0; i < 200000; ++i) subject += "IMEI" + std::to_string(i) + "\r\n";
    RegexMatcher m;
    ASSERT_TRUE(m.execute("[0-9a-zA-Z]+", subject));
    ASSERT_EQ(m.matchCount(), 200000);
    EXPECT_EQ(m.matchText(200000), "IMEI199999");
    std::string blankLines;
    for (int i = 0; i < 200000; ++i) blankLines += "IMEI" + std::to_string(i) + "\r\n\r\n";
    ASSERT_TRUE(m.execute("\\n\\s*\\r", blankLines));
    EXPECT_EQ(m.matchCount(), 200000);
    // In each \r\n\r\n the pattern takes the middle \n\r and leaves \r\n, so the text with blank
    // lines turns into the first subject exactly.
    EXPECT_EQ(m.replaceAll(""), subject);
}

}  // namespace
}  // namespace tarvo
