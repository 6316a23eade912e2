/*
 * Checks an index that tells whether a query of letters and digits occurs in the texts added so
 * far. One test uses answers written out by hand, the other compares a growing index with
 * naiveContains, a plain search. As the texts are joined with CR LF and a query holding anything
 * but letters and digits is refused, a match cannot run from one text into the next.
 */
#include "exchange/substring_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace tarvo;

namespace {

// ASCII ranges only, whatever the locale. The bytes of a Chinese character lie outside them, so a
// query with one is refused even if the texts contain it.
bool isAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The meaning the index stands for: a substring search in the texts joined with CR LF.
bool naiveContains(const std::string& joined, const std::string& query) {
    // An empty query passes this loop and is found at position 0, so it counts as contained even
    // before any text is added.
    for (const char c : query) {
        if (!isAlnum(c)) return false;
    }
    return joined.find(query) != std::string::npos;
}

std::string randomText(std::mt19937& rng, const std::string& alphabet, int maxLength) {
    std::uniform_int_distribution<int> length(0, maxLength);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string text;
    // The length may be 0, so empty texts and empty queries are tried as well.
    for (int n = length(rng); n > 0; --n) text += alphabet[pick(rng)];
    return text;
}

}  // namespace

TEST(SubstringIndex, AnswersLikeASearchInTheJoinedTexts) {
    struct Case {
        std::vector<std::string> texts;
        std::vector<std::pair<std::string, bool>> queries;
    } cases[] = {
        {{"-IMEI/SN-"}, {{"IMEI", true}, {"SN", true}, {"MEI", true}, {"imei", false}, {"IMEISN", false},
                         {"-IMEI", false}, {"", true}}},
        {{"12", "34"}, {{"12", true}, {"34", true}, {"1234", false}, {"23", false}, {"2", true}}},
        {{"ABCABCAB"}, {{"CABCA", true}, {"BCAB", true}, {"ABCABCABC", false}, {"ACB", false}}},
        {{"中文ab", "x y"}, {{"ab", true}, {"xy", false}, {"x", true}, {"b中", false}}},
        {{}, {{"A", false}, {"", true}}},
    };
    for (const auto& c : cases) {
        SubstringIndex index;
        for (const auto& text : c.texts) index.add(text);
        for (const auto& [query, expected] : c.queries) {
            EXPECT_EQ(index.contains(query), expected) << "query " << query;
        }
    }
}

// Random texts over small alphabets (many repeats, so many cloned states), added one at a
// time; after every addition each query is checked against a plain search.
TEST(SubstringIndex, MatchesAPlainSearchWhileGrowing) {
    // A fixed seed repeats the same texts and queries on each run, so a failure can be reproduced.
    std::mt19937 rng(12345);
    // The third alphabet adds CR, LF and a hyphen: texts may then contain the separator
    // themselves, and many queries have to be refused.
    for (const std::string& alphabet : {std::string("ab"), std::string("abC"), std::string("01a\r\n-")}) {
        SubstringIndex index;
        std::string joined;
        for (int round = 0; round < 60; ++round) {
            const std::string text = randomText(rng, alphabet, 12);
            index.add(text);
            joined += text + "\r\n";
            for (int q = 0; q < 40; ++q) {
                const std::string query = randomText(rng, alphabet, 6);
                ASSERT_EQ(index.contains(query), naiveContains(joined, query))
                    << "alphabet " << alphabet << " query '" << query << "' joined '" << joined << "'";
            }
        }
    }
}
