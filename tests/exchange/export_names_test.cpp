/*
 * Pins the exact text of export file names: the short service name, the one-click and custom names
 * that add a time to it, and the replacement of characters a file name cannot hold.
 */
#include "exchange/export_names.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(ExportNames, ShortNameIsTheTextAfterTheLastDot) {
    EXPECT_EQ(serviceShortName("Apple.GSX.Check"), "Check");
    EXPECT_EQ(serviceShortName("Apple. 全信息"), " 全信息");
    EXPECT_EQ(serviceShortName("苹果查询"), "苹果查询");
    // Nothing follows the last dot, so the whole name is returned instead of an empty one.
    EXPECT_EQ(serviceShortName("Apple.Check."), "Apple.Check.");
    EXPECT_EQ(serviceShortName(""), "");
}

TEST(ExportNames, OneClickNameDropsTheTrailingZeroParts) {
    struct Case {
        LocalDateTime time;
        const char* expected;
    };
    // Zero parts are dropped from the right until a non-zero one: 0:05:00 loses its seconds but
    // keeps hour 0.
    const Case cases[] = {
        {{2020, 7, 20, 20, 0, 0}, "Check2020年7月20日20时"},
        {{2020, 7, 20, 0, 0, 0}, "Check2020年7月20日"},
        {{2020, 7, 20, 0, 5, 0}, "Check2020年7月20日0时5分"},
        {{2020, 12, 1, 9, 0, 7}, "Check2020年12月1日9时0分7秒"},
        {{2021, 1, 2, 23, 59, 59}, "Check2021年1月2日23时59分59秒"},
    };
    for (const Case& c : cases) EXPECT_EQ(oneClickExportName("Check", c.time), c.expected);
}

TEST(ExportNames, CustomNameHoldsTheRowCountAndFourDigitGroups) {
    const LocalDateTime evening{2020, 7, 20, 20, 5, 0};
    EXPECT_EQ(customExportName("Check", 25, evening, true), "Check 25pcs 07202005");
    // Month, day, hour and minute take two digits each; the 12-hour form turns 20 into 08.
    EXPECT_EQ(customExportName("Check", 25, evening, false), "Check 25pcs 07200805");
    EXPECT_EQ(customExportName("苹果查询", 0, {2026, 1, 31, 0, 0, 0}, true), "苹果查询 0pcs 01310000");
}

TEST(ExportNames, SafeFileNames) {
    EXPECT_EQ(safeFileName("a/b\\c:d*e?f\"g<h>i|j\r"), "a_b_c_d_e_f_g_h_i_j_");
    // Dots and blanks at the end are removed as one mixed run, not just the last character.
    EXPECT_EQ(safeFileName("Apple.Check. ."), "Apple.Check");
    EXPECT_EQ(safeFileName("苹果 25pcs 07202005"), "苹果 25pcs 07202005");
}

}  // namespace
}  // namespace tarvo
