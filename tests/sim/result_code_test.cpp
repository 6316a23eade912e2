// Generated result texts: stable per identifier and seed, one line per field, and the markup
// variety a client has to handle.
#include <gtest/gtest.h>

#include <regex>

#include "sim/result_code.h"

using namespace tarvo::sim;

namespace {

// Chinese and English names are mixed on purpose of coverage, and their order is checked line by
// line. Carrier must not be last: the AT pattern below needs a tag after the value.
const std::vector<std::string> kFields = {"型号", "颜色", "Serial Number", "IMEI", "Find My iPhone", "Carrier",
                                          "Blacklist", "保修状态", "购买日期", "结果"};

// Gives distinct 15-digit identifiers as long as i stays below 90000: 0 gives 356796486310000.
std::string identifier(int i) { return "3567964863" + std::to_string(10000 + i); }

// The result lines without the optional "Result: " prefix.
std::vector<std::string> lines(std::string code) {
    if (code.rfind("Result: ", 0) == 0) code.erase(0, 8);
    std::vector<std::string> out;
    // Matches the break tag with and without its slash. Submatch -1 makes the iterator return the
    // text between the matches.
    static const std::regex br("<br/?>");
    for (std::sregex_token_iterator it(code.begin(), code.end(), br, -1), end; it != end; ++it) out.push_back(*it);
    return out;
}

// Luhn check from the right: every second digit is doubled, less 9 when above 9. For "18" that is
// 8 + 2 = 10, which is valid. Expects digits only.
bool luhnValid(const std::string& digits) {
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        int v = digits[digits.size() - 1 - i] - '0';
        if (i % 2 == 1) { v *= 2; if (v > 9) v -= 9; }
        sum += v;
    }
    return sum % 10 == 0;
}

TEST(ResultCodeTest, SameIdentifierAndSeedGiveTheSameText) {
    int differentBySeed = 0;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(generatedResultCode(identifier(i), kFields, 1), generatedResultCode(identifier(i), kFields, 1));
        differentBySeed += generatedResultCode(identifier(i), kFields, 1) != generatedResultCode(identifier(i), kFields, 2);
    }
    // Two seeds may happen to give one identifier the same text, so not all 20 have to differ.
    EXPECT_GT(differentBySeed, 15);
    EXPECT_NE(generatedResultCode(identifier(1), kFields, 1), generatedResultCode(identifier(2), kFields, 1));
}

TEST(ResultCodeTest, OneNamedLinePerFieldInOrder) {
    for (int i = 0; i < 50; ++i) {
        const auto ls = lines(generatedResultCode(identifier(i), kFields, 1));
        ASSERT_EQ(ls.size(), kFields.size()) << generatedResultCode(identifier(i), kFields, 1);
        for (std::size_t k = 0; k < ls.size(); ++k) {
            EXPECT_EQ(ls[k].rfind(kFields[k], 0), 0u) << ls[k];
            const std::string rest = ls[k].substr(kFields[k].size());
            EXPECT_TRUE(rest.rfind(": ", 0) == 0 || rest.rfind(" : ", 0) == 0 || rest.rfind("：", 0) == 0) << ls[k];
        }
    }
    // With no fields given, the fallback list supplies the lines.
    EXPECT_EQ(lines(generatedResultCode("A", {}, 1)).size(), fallbackResultFields().size());
}

TEST(ResultCodeTest, VarietyAcrossIdentifiers) {
    int spanSingle = 0, spanDouble = 0, font = 0, percent = 0, prefix = 0, fullWidth = 0, att = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string code = generatedResultCode(identifier(i), kFields, 1);
        spanSingle += code.find("<span style='color:") != std::string::npos;
        spanDouble += code.find("<span style=\"color:") != std::string::npos;
        font += code.find("<font color=\"#") != std::string::npos;
        percent += code.find("%20") != std::string::npos;
        prefix += code.rfind("Result: ", 0) == 0;
        fullWidth += code.find("：") != std::string::npos;
        att += std::regex_search(code, std::regex("Carrier(: | : |：)AT<"));
    }
    // Each form has to turn up in some of the 300 texts but not in all of them. att is left out
    // because a single hit is enough for it.
    for (int n : {spanSingle, spanDouble, font, percent, prefix, fullWidth}) {
        EXPECT_GT(n, 10);
        EXPECT_LT(n, 300);
    }
    EXPECT_GT(att, 0);
}

TEST(ResultCodeTest, IdentifiersAreEchoedWhereTheyFit) {
    const std::string imei = "356796486317319";
    const std::string code = generatedResultCode(imei, {"IMEI", "序列号"}, 1);
    EXPECT_NE(code.find("IMEI: " + imei), std::string::npos) << code;

    const std::string serial = generatedResultCode("f2lxk0abc12", {"序列号", "IMEI"}, 1);
    EXPECT_NE(serial.find("F2LXK0ABC12"), std::string::npos) << serial;
    std::smatch m;
    // A serial number cannot fill the IMEI field, so a 15-digit number is generated there, and it
    // has to pass the Luhn check. The serial itself comes back in upper case.
    ASSERT_TRUE(std::regex_search(serial, m, std::regex("IMEI(?:: | : |：)(\\d{15})"))) << serial;
    EXPECT_TRUE(luhnValid(m[1].str())) << m[1];
}

}  // namespace
