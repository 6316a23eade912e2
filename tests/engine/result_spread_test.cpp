#include "engine/result_spread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/regex_matcher.h"
#include "engine/result_text.h"
#include "sim/result_code.h"

namespace tarvo {
namespace {

std::string describe(const ResultSpread& spread) {
    std::string text = spread.paced ? "paced" : "at once";
    for (const ResultCell& cell : spread.cells) {
        text += " | " + std::to_string(cell.column) + " [" + cell.text + "] ";
        text += cell.colour ? std::to_string(*cell.colour) : "keep";
    }
    return text;
}

// CODE texts of a service without field names, the simulator's forms and the awkward ones.
std::vector<std::string> wholeResultCodes() {
    std::vector<std::string> codes = {
        "Model: iPhone 12<br>IMEI: 356796486317319",
        "Result: Model: iPhone<br/>Activation Status: <span style='color:red;'>Locked</span>",
        "型号：iPhone<br>颜色 : <font color=\"#00FF00\">Gold</font>",
        "<BR/> Model:x #FF0000 and #00F",
        "a:b #abc",
        "x:'quoted' text",
        ":<br>",
        " :x",
        // A "结果" colour member colours the cell where the whole text gives no colour.
        "结果:<span style='color:blue'>Locked</span>",
        "Model:x<br>结果颜色:abc",
        "Model:x<br>&#32467;&#26524;颜色:abc",                     // the name as entities
        "Model:x<br>\\u7ed3\\u679c颜色:abc",                        // as escapes
        R"(Model:x<br>\\\x757ed3\\\x75679c颜色:abc)",                // as escapes the reader decodes
        "Model:x<br><b>结</b>果颜色:abc",                           // joined when the tags go
        "<span style='color:red'>:x</span>",
        // Nothing rendered: the text stays whole, uncoloured.
        "<span style='color:red'></span>",
        "<script>a:red</script>",
        "<!-- a:'green' -->",
        std::string("\0a:b", 4),
        "no colon green",
        "{}",
        "\xEF\xBB\xBF" "Model:x",                                  // a leading byte-order mark
        "\xEF\xBB\xBF" "<script>a:red</script>",
    };
    for (int i = 0; i < 300; ++i) {
        codes.push_back(sim::generatedResultCode(std::to_string(356796486300000LL + i), {}, 7));
    }
    return codes;
}

// The shortcut for a service without field names never changes what the row gets.
TEST(ResultSpread, WholeResultIsTheSameWithAndWithoutTheShortcut) {
    int shortcuts = 0;
    for (const std::string& code : wholeResultCodes()) {
        const ResultSpread fast = spreadResult(code, {}, Shortcuts::Allowed);
        const ResultSpread full = spreadResult(code, {}, Shortcuts::None);
        EXPECT_EQ(describe(fast), describe(full)) << code;
        ASSERT_EQ(fast.cells.size(), 1u) << code;
        EXPECT_EQ(fast.cells[0].column, col::kFirstResult);
        if (ResultText::fieldObjectSurelyLacks(ResultText::normaliseSeparators(ResultText::unescape(code)), "结果")) {
            ++shortcuts;
        }
    }
    EXPECT_GT(shortcuts, 250) << "the simulator's texts take the shortcut";
}

TEST(ResultSpread, SurelyLacksOnlyWhatTheTextAloneShows) {
    struct Case {
        std::string text;
        bool lacks;
    };
    const Case cases[] = {
        {"<br>Model:iPhone<br>IMEI:1", true},
        {" <BR/>\r\n型号:x", true},
        {"Model:<span style='color:red'>x</span>", true},
        {"no colon", false},
        {"结果:x", false},
        {"Model:结", false},
        {"&amp;:x", false},
        {"a\\u0041:b", false},
        {"<span>a</span>:b", false},      // the first shown character is not certain
        {"<br><br>", false},
        {std::string("\0a:b", 4), false},
        {"\xEF\xBB\xBF" "a:b", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ResultText::fieldObjectSurelyLacks(c.text, "结果"), c.lacks) << c.text;
    EXPECT_FALSE(ResultText::fieldObjectSurelyLacks("Model:x", "Model")) << "ASCII names are not told";
}

// Listed fields: one cell per field, paced, and "结果" shows the whole text with its colour.
TEST(ResultSpread, ListedFieldsGetTheirValuesAndColours) {
    const ResultSpread spread = spreadResult(
        "型号: iPhone 12<br>颜色：<span style='color:red;'>Red</span><br>结果: <font color=\"#00FF00\">Clean</font>",
        {"型号", "颜色", "结果"});
    EXPECT_TRUE(spread.paced);
    EXPECT_EQ(describe(spread), "paced | 5 [iPhone 12] keep | 6 [Red] " + std::to_string(kRed) +
                                    " | 7 [型号:iPhone 12颜色:Red结果:Clean] " +
                                    std::to_string(ResultText::colourFromText("00FF00")));
    // A result that is no field object goes whole into the first result column, unpaced.
    EXPECT_EQ(describe(spreadResult("<b>no colon</b>", {"型号"})), "at once | 5 [no colon] keep");
}

// The colour of the "结果" cell follows a single colour code, "#" and 6 or else 3 hex digits
// (the rule written as the regular expression it was first given as), over "green" and "red".
TEST(ResultSpread, WholeResultColourFollowsASingleColourCode) {
    auto expected = [](const std::string& text) -> std::optional<Colour> {
        std::optional<Colour> colour;
        if (text.find("green") != std::string::npos) colour = kGreen;
        if (text.find("red") != std::string::npos) colour = kRed;
        RegexMatcher matcher;
        if (matcher.execute("#([a-fA-F\\d]{6}|[a-fA-F\\d]{3})", text, false, true, true, true) &&
            matcher.matchCount() == 1) {
            colour = ResultText::colourFromText(matcher.matchText(1));
        }
        return colour;
    };
    const std::string texts[] = {
        "#00FF00", "#00f", "#0F0F0F0", "#12345", "#12", "#1", "#", "##abc", "#abc#def", "#abcdef#123",
        "#ab #cd #123", "#12g456", "#aBcDeF green", "red #xyz", "#\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93",
        "#12\xff" "3", "\xff#123", "abc#", "# 123", "#１２３abc", "green red", "<font color=\"#00FF00\">Gold</font>",
    };
    for (const std::string& code : texts) {
        const std::string text = "Model:x<br>" + code;
        const ResultSpread spread = spreadResult(text, {}, Shortcuts::None);
        ASSERT_EQ(spread.cells.size(), 1u) << text;
        EXPECT_EQ(spread.cells[0].colour, expected(text)) << text;
    }
}

// "Result:" in any case becomes a line break (which the cell does not show).
TEST(ResultSpread, ResultPrefixGoesInAnyCase) {
    const std::pair<std::string, std::string> cases[] = {
        {"aResult:b", "ab"}, {"RESULT:RESULT:x", "x"}, {"resultresult:x", "resultx"}, {"Result", "Result"},
        {"xResult", "xResult"}, {"Resul:t", "Resul:t"}, {"型号Result:1", "型号1"},
    };
    for (const auto& [code, text] : cases) {
        const ResultSpread spread = spreadResult(code, {}, Shortcuts::None);
        ASSERT_EQ(spread.cells.size(), 1u) << code;
        EXPECT_EQ(spread.cells[0].text, text) << code;
    }
}

}  // namespace
}  // namespace tarvo
