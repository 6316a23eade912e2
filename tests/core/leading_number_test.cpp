/*
 * Runs one table of texts through both leadingNumber and leadingInt, so the two readers are held
 * to the same inputs: blanks and a sign may come first, and text without a leading number gives 0.
 */
#include "core/leading_number.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvo {
namespace {

struct NumberCase {
    std::string text;
    double number;
    // Cut toward zero, so -12.7 gives -12, and held within the int range: 99999999999 gives
    // 2147483647.
    int whole;
};

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
    const NumberCase cases[] = {
        {"42", 42, 42},          {"-1", -1, -1},        {"+7", 7, 7},           {"  12x", 12, 12},
        {"x12", 0, 0},           {"", 0, 0},            {"-", 0, 0},            {".", 0, 0},
        {"abc", 0, 0},           {" -0.25mm", -0.25, 0}, {"1.5mm", 1.5, 1},      {"12.7", 12.7, 12},
        {"-12.7", -12.7, -12},   {".5", 0.5, 0},        {"\t3", 3, 3},
        {"\xE3\x80\x80\xEF\xBC\x91\xEF\xBC\x92", 12, 12},  // U+3000 blank, full-width 12
        {"99999999999", 99999999999.0, 2147483647},
        {"-99999999999", -99999999999.0, -2147483647 - 1},
    };
    for (const NumberCase& c : cases) {
        EXPECT_DOUBLE_EQ(leadingNumber(c.text), c.number) << c.text;
        EXPECT_EQ(leadingInt(c.text), c.whole) << c.text;
    }
}

}  // namespace
}  // namespace tarvo
