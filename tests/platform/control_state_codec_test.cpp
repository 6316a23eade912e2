#include "platform/control_state_codec.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(EditTextCodec, LineBreaksAndQuotesRoundTrip) {
    struct Case {
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {"a\r\nb", "a><br><b"},
        {"说\"好\"的", "说#引号好#引号的"},
        {"\r\n\r\n", "><br><><br><"},
        {"", ""},
        {"lone\nfeed", "lone\nfeed"},  // only CR LF pairs are line breaks in the file
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeEditText(c.text), c.stored) << c.text;
        EXPECT_EQ(decodeEditText(c.stored), c.text) << c.stored;
    }
}

TEST(EditTextCodec, DecodesMarksWrittenByHand) {
    EXPECT_EQ(decodeEditText("#引号><br><#引号"), "\"\r\n\"");
    EXPECT_EQ(decodeEditText("><br"), "><br");
}

TEST(CheckStateCodec, OnlyTheWordFalseUnchecks) {
    EXPECT_EQ(encodeCheckState(true), "真");
    EXPECT_EQ(encodeCheckState(false), "假");
    EXPECT_EQ(decodeCheckState("真"), true);
    EXPECT_EQ(decodeCheckState("1"), true);
    EXPECT_EQ(decodeCheckState("0"), true);
    EXPECT_EQ(decodeCheckState("假 "), true);
    EXPECT_EQ(decodeCheckState("假"), false);
    EXPECT_EQ(decodeCheckState(""), std::nullopt);
}

TEST(ComboStateCodec, EncodesEntriesIndexAndText) {
    ComboState state{{{"8", 0}, {"9", 0}}, 0, "8"};
    EXPECT_EQ(encodeComboState(state), "8<|>0<||>9<|>0<||>0<|>8");

    ComboState quoted{{{"宋\"体", -7}}, 0, "宋\"体"};
    EXPECT_EQ(encodeComboState(quoted), "宋#引号体<|>-7<||>0<|>宋#引号体");

    EXPECT_EQ(encodeComboState(ComboState{}), "-1<|>");
}

TEST(ComboStateCodec, RoundTrips) {
    const ComboState states[] = {
        {},
        {{{"8", 0}, {"9", 0}}, 1, "9"},
        {{{"微软雅黑", 12}, {"", 3}, {"a\"b", -1}}, 2, "a\"b"},
        {{{"x", 1}}, -1, ""},
    };
    for (const ComboState& state : states) {
        const auto decoded = decodeComboState(encodeComboState(state));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, state) << encodeComboState(state);
    }
}

TEST(ComboStateCodec, DecodesLenientlyWhatOthersWrote) {
    struct Case {
        std::string value;
        ComboState expected;
    };
    const Case cases[] = {
        // Empty list: index -1 and no text.
        {"-1<|>", {{}, -1, ""}},
        // Data values and the index that are no numbers read as 0; leading digits count.
        {"a<|>x<||>b<|>12abc<||>zz<|>b", {{{"a", 0}, {"b", 12}}, 0, "b"}},
        // An entry without a separator has no text and data 0.
        {"lonely<||>0<|>", {{{"", 0}}, 0, ""}},
        // Text before the first separator, data after the last.
        {"p<|>q<|>5<||>0<|>p", {{{"p", 5}}, 0, "p"}},
        // The current text is what follows the last separator.
        {"3<|>mid<|>end", {{}, 3, "end"}},
        // A last piece without a separator: index 0, no text.
        {"a<|>1<||>junk", {{{"a", 1}}, 0, ""}},
        // Quote marks come back before the split.
        {"#引号<|>1<||>0<|>#引号", {{{"\"", 1}}, 0, "\""}},
    };
    for (const Case& c : cases) {
        const auto decoded = decodeComboState(c.value);
        ASSERT_TRUE(decoded.has_value()) << c.value;
        EXPECT_EQ(*decoded, c.expected) << c.value;
    }
    EXPECT_EQ(decodeComboState(""), std::nullopt);
}

TEST(ExclusionList, MatchesWholeNamesExactly) {
    const std::string list = "编辑框_操作技巧|编辑框_注意事项|编辑框_关于";
    EXPECT_TRUE(isExcludedName("编辑框_操作技巧", list));
    EXPECT_TRUE(isExcludedName("编辑框_关于", list));
    EXPECT_FALSE(isExcludedName("编辑框_关", list));
    EXPECT_FALSE(isExcludedName("编辑框_关于2", list));
    EXPECT_FALSE(isExcludedName("编辑框", list));
    EXPECT_FALSE(isExcludedName("anything", ""));
    EXPECT_TRUE(isExcludedName("Name", "Name"));
    EXPECT_FALSE(isExcludedName("name", "Name"));
}

}  // namespace
}  // namespace tarvo
