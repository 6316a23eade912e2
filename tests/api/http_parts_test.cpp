// The pieces of HttpSession that need no network: the response buffer's growth rule, the
// cookie jar's merge rules, header text splitting and the proxy text.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "api/cookie_jar.h"
#include "api/http_session.h"
#include "api/response_buffer.h"

namespace tarvo {
namespace {

bool allZeroFrom(const ResponseBuffer& buffer, std::int32_t from)
{
    const char* data = buffer.view().data();
    for (std::int32_t i = from; i < buffer.capacity(); ++i)
        if (data[i] != 0)
            return false;
    return true;
}

TEST(ResponseBuffer, StartsWith4096ZeroBytes)
{
    ResponseBuffer buffer;
    ASSERT_TRUE(buffer.valid());
    EXPECT_EQ(buffer.capacity(), 4096);
    EXPECT_EQ(buffer.used(), 0);
    EXPECT_TRUE(allZeroFrom(buffer, 0));
}

TEST(ResponseBuffer, GrowsToTwiceTheNeededSizeOnlyWhenFull)
{
    struct Case {
        std::vector<std::size_t> appends;
        std::int32_t capacity;
    };
    const Case cases[] = {
        {{4096}, 4096},             // exactly full: no growth
        {{4096, 1}, 8194},          // (4096 + 1) * 2
        {{5000}, 10000},            // one big chunk
        {{3000, 3000}, 12000},      // (3000 + 3000) * 2
        {{3000, 3000, 6000}, 12000},  // fits in the grown block
        {{3000, 3000, 6001}, 24002},
    };
    for (const Case& c : cases) {
        ResponseBuffer buffer;
        std::string expected;
        char fill = 'a';
        for (std::size_t n : c.appends) {
            const std::string chunk(n, fill++);
            ASSERT_TRUE(buffer.append(chunk));
            expected += chunk;
        }
        EXPECT_EQ(buffer.capacity(), c.capacity) << c.appends.size() << " appends";
        EXPECT_EQ(buffer.view(), expected);
        EXPECT_TRUE(allZeroFrom(buffer, buffer.used()));
    }
}

TEST(ResponseBuffer, RefusesAChunkBeyondThe32BitSize)
{
    ResponseBuffer buffer;
    buffer.append("abc");
    const char dummy = 0;
    EXPECT_FALSE(buffer.append(&dummy, std::size_t{3} << 30));
    EXPECT_EQ(buffer.view(), "abc");
    EXPECT_EQ(buffer.capacity(), 4096);
}

TEST(ResponseBuffer, ClearZeroesAndKeepsTheBlock)
{
    ResponseBuffer buffer;
    buffer.append(std::string(5000, 'x'));
    char target[8];
    buffer.read(target, sizeof target);
    buffer.clear();
    EXPECT_EQ(buffer.used(), 0);
    EXPECT_EQ(buffer.readPosition(), 0);
    EXPECT_EQ(buffer.capacity(), 10000);
    EXPECT_TRUE(allZeroFrom(buffer, 0));
}

TEST(ResponseBuffer, ReadHandsOutAtMostTheUnreadBytes)
{
    ResponseBuffer buffer;
    buffer.append("0123456789");
    char target[16] = {};
    EXPECT_EQ(buffer.read(target, 4), 4u);
    EXPECT_EQ(std::string(target, 4), "0123");
    EXPECT_EQ(buffer.read(target, 16), 6u);
    EXPECT_EQ(std::string(target, 6), "456789");
    EXPECT_EQ(buffer.read(target, 16), 0u);
    buffer.append("ab");
    EXPECT_EQ(buffer.read(target, 16), 2u);
    EXPECT_EQ(std::string(target, 2), "ab");
}

struct MergeCase {
    const char* name;
    std::vector<std::string> blocks;  // merged in order
    std::string jar;
    std::string header;
};

// Failure messages and test lists name the case instead of dumping its bytes.
void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.name; }

class CookieMerge : public testing::TestWithParam<MergeCase> {};

TEST_P(CookieMerge, GivesTheJarText)
{
    CookieJar jar;
    for (const std::string& block : GetParam().blocks)
        jar.merge(block);
    EXPECT_EQ(jar.text(), GetParam().jar);
    EXPECT_EQ(jar.length(), static_cast<std::int32_t>(GetParam().jar.size()));
    EXPECT_EQ(jar.headerValue(), GetParam().header);
}

const MergeCase kMergeCases[] = {
    {"EmptyBlockChangesNothing", {""}, "", ""},
    {"BlockWithoutCookiesGivesSeparatorOnly", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, "; ", ""},
    {"OneCookieAttributesIgnored", {"HTTP/1.1 200 OK\r\nSet-Cookie: a=1; Path=/; HttpOnly\r\n\r\n"}, "; a=1; ", "a=1"},
    {"TwoCookies", {"Set-Cookie: a=1\r\nSet-Cookie: b=2; Path=/\r\n"}, "; a=1; b=2; ", "a=1; b=2"},
    {"NameOfTheHeaderIgnoresCase", {"set-cookie: a=1\r\nSET-COOKIE: b=2\r\nSet-cookie: c=3\r\n"}, "; a=1; b=2; c=3; ", "a=1; b=2; c=3"},
    {"LeadingBlanksRemoved", {"Set-Cookie:a=1\r\nSet-Cookie: \t b=2\r\n"}, "; a=1; b=2; ", "a=1; b=2"},
    {"LineWithoutCrlfStopsTheMerge", {"Set-Cookie: a=1\r\nSet-Cookie: b=2"}, "; a=1; ", "a=1"},
    {"TextWithoutEqualsIgnored", {"Set-Cookie: flag\r\nSet-Cookie: a=1\r\n"}, "; a=1; ", "a=1"},
    {"ValueMayHoldEquals", {"Set-Cookie: a=b=c\r\n"}, "; a=b=c; ", "a=b=c"},
    {"StoredNameGetsTheNewValue", {"Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n", "Set-Cookie: a=five\r\n"}, "; a=five; b=2; ", "a=five; b=2"},
    {"EmptyValueRemovesStoredPair", {"Set-Cookie: a=1\r\nSet-Cookie: b=2\r\n", "Set-Cookie: a=; Max-Age=0\r\n"}, "; b=2; ", "b=2"},
    {"EmptyValueRemovesLastPair", {"Set-Cookie: a=1\r\n", "Set-Cookie: a=\r\n"}, "; ", ""},
    {"EmptyValueForNewNameStoresNothing", {"Set-Cookie: a=\r\n"}, "; ", ""},
    {"DeletedForNewNameStoresNothing", {"Set-Cookie: a=deleted\r\nSet-Cookie: b=DELETED\r\nSet-Cookie: c=Deleted\r\n"}, "; ", ""},
    {"OtherSpellingOfDeletedIsAValue", {"Set-Cookie: a=DeLeTeD\r\n"}, "; a=DeLeTeD; ", "a=DeLeTeD"},
    {"DeletedForStoredNameReplacesTheValue", {"Set-Cookie: a=1\r\n", "Set-Cookie: a=deleted\r\n"}, "; a=deleted; ", "a=deleted"},
    {"NameThatEndsAnotherNameIsNew", {"Set-Cookie: ab=1\r\n", "Set-Cookie: b=2\r\n"}, "; ab=1; b=2; ", "ab=1; b=2"},
    {"SearchContinuesAfterTheCookieText", {"Set-Cookie: a=1; Set-Cookie: b=2\r\n"}, "; a=1; b=2; ", "a=1; b=2"},
};

INSTANTIATE_TEST_SUITE_P(Rules, CookieMerge, testing::ValuesIn(kMergeCases),
                         [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(HeaderText, SplitsIntoLines)
{
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"X-A: 1", {"X-A: 1"}},
        {"X-A: 1\r\n", {"X-A: 1"}},
        {"X-A: 1\r\n\r\n\r\nX-B: 2\r\n", {"X-A: 1", "X-B: 2"}},  // blank-line runs fold away
        {"X-A: 1\r\nX-B: 2", {"X-A: 1", "X-B: 2"}},
        {"  X-A: 1 \r\nX-B: 2  ", {"X-A: 1 ", "X-B: 2"}},      // only the ends are trimmed
        {"\xE3\x80\x80 X-A: 1\xE3\x80\x80", {"X-A: 1"}},       // ideographic spaces too
        {"X-A: 1\n\rX-B: 2", {"X-A: 1X-B: 2"}},                // LF CR is deleted outright
        {"X-A: 1\nX-B: 2", {"X-A: 1\nX-B: 2"}},                // a lone LF does not split
        {"   ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpSession::splitHeaderText(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(HeaderText, AddHeaderAppendsNameColonValue)
{
    HttpSession session;
    session.setHeaderText("X-A: 1");
    session.addHeader("X-B", "two");
    EXPECT_EQ(session.headerLines(), (std::vector<std::string>{"X-A: 1", "X-B: two"}));
}

TEST(ProxyText, SchemeByKindThenCredentialsAndHost)
{
    struct Case {
        int kind;
        std::string user, password, text;
    };
    const Case cases[] = {
        {1, "", "", "Http://proxy:3128"},
        {2, "", "", "Socks4://proxy:3128"},
        {3, "", "", "Socks5://proxy:3128"},
        {4, "", "", "Socks4a://proxy:3128"},
        {5, "", "", "Socks5h://proxy:3128"},
        {0, "", "", ""},
        {6, "u", "p", ""},
        {1, "me", "secret", "Http://me:secret@proxy:3128"},
        {3, "me", "p@ss:w rd", "Socks5://me:p%40ss%3Aw%20rd@proxy:3128"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpSession::proxyText("proxy:3128", c.kind, c.user, c.password), c.text) << c.kind;
}

}  // namespace
}  // namespace tarvo
