// Credit amounts are exact decimals: read from the service's texts, added and multiplied
// without drift, written back without trailing zeros.
#include "core/money.h"

#include <gtest/gtest.h>

#include <climits>

using namespace tarvo;

namespace {

struct ParseCase {
    const char* name;
    const char* text;
    bool valid;
    // The amount in units of 0.001, rounded at the fourth decimal place: 1.2345 is expected as
    // 1235 and 1.2344 as 1234. Rejected texts carry a 0 that is not compared.
    long long thousandths;
    const char* shown;
};

// gtest finds this overload through the argument's namespace and prints the case name instead of
// the bytes of the struct.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class MoneyParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(MoneyParse, ReadsAndWritesBack) {
    const ParseCase& c = GetParam();
    const std::optional<Money> money = Money::parse(c.text);
    // This has to stop the test on a mismatch, because the checks below dereference the optional.
    ASSERT_EQ(money.has_value(), c.valid);
    if (!c.valid) return;
    EXPECT_EQ(money->thousandths(), c.thousandths);
    EXPECT_EQ(money->text(), c.shown);
}

INSTANTIATE_TEST_SUITE_P(Texts, MoneyParse,
                         ::testing::Values(ParseCase{"Whole", "12", true, 12000, "12"},
                                           ParseCase{"PriceThreePlaces", "0.125", true, 125, "0.125"},
                                           ParseCase{"TrailingZeros", "2.50", true, 2500, "2.5"},
                                           ParseCase{"BalanceTwoPlaces", "99.95", true, 99950, "99.95"},
                                           ParseCase{"FourthPlaceRoundsUp", "1.2345", true, 1235, "1.235"},
                                           ParseCase{"FourthPlaceRoundsDown", "1.2344", true, 1234, "1.234"},
                                           ParseCase{"Negative", "-3.5", true, -3500, "-3.5"},
                                           ParseCase{"NegativeSmall", "-0.005", true, -5, "-0.005"},
                                           ParseCase{"Blanks", " 7.1 ", true, 7100, "7.1"},
                                           ParseCase{"LeadingPoint", ".5", true, 500, "0.5"},
                                           ParseCase{"Zero", "0.00", true, 0, "0"},
                                           ParseCase{"Empty", "", false, 0, ""},
                                           ParseCase{"Word", "免费", false, 0, ""},
                                           ParseCase{"Exponent", "1e3", false, 0, ""},
                                           ParseCase{"TwoPoints", "1.2.3", false, 0, ""},
                                           ParseCase{"TooBig", "99999999999999999999", false, 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Money, SumsStayExactWhereFloatingPointDrifts) {
    Money sum;
    const Money tenth = *Money::parse("0.1");
    // A double cannot hold 0.1 exactly and would drift over a thousand additions. In thousandths
    // each step adds exactly 100, so the sum is 100000, written as 100.
    for (int i = 0; i < 1000; ++i) sum += tenth;
    EXPECT_EQ(sum.text(), "100");
    EXPECT_EQ((*Money::parse("0.125") * 100000).text(), "12500");
    EXPECT_EQ((*Money::parse("100") - *Money::parse("99.99")).text(), "0.01");
}

TEST(Money, CoversCountsWhatTheBalancePaysFor) {
    const Money balance = *Money::parse("10");
    // Three items cost 9 and a fourth would need 12, so the count is rounded down.
    EXPECT_EQ(balance.covers(*Money::parse("3"), 100), 3);
    // Four items cost exactly 10: a balance may be spent to the last thousandth.
    EXPECT_EQ(balance.covers(*Money::parse("2.5"), 100), 4);
    EXPECT_EQ(balance.covers(*Money::parse("2.5"), 2), 2);  // never more than asked
    EXPECT_EQ(balance.covers(Money(), 7), 7);               // free
    // A balance below zero pays for nothing, and the count stays at 0 instead of turning negative.
    EXPECT_EQ(Money::parse("-1")->covers(*Money::parse("1"), 5), 0);
    // A zero price cannot be divided by, so the asked count comes back whole, even the largest
    // int.
    EXPECT_EQ(Money::parse("1000000000")->covers(Money(), INT_MAX), INT_MAX);
}

}  // namespace
