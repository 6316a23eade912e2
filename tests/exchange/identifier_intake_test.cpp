// Identifiers taken from a file keep to the import's rule: serial-shaped tokens only, each once,
// whatever a spreadsheet put around them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/identifier_intake.h"

using namespace tarvo;

TEST(IdentifierIntake, KeepsOnlySerialShapedTokens) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> identifiers;
        // Tokens dropped for their shape, later copies of a kept identifier, and kept identifiers
        // with a wrong check digit, which do not add to leftOut.
        int leftOut, repeats, badCheckDigits;
    };
    // The nine tokens left out of the CSV show that spaces split a field as commas do: IMEI,
    // Model, Note, then iPhone, X, OK, then iPhone, 8, 8. Identifiers come back in upper case in
    // the order they first appear, and a copy in another case counts as a repeat.
    const Case cases[] = {
        {"lines", "356796486317319\n356796486317327\n", {"356796486317319", "356796486317327"}, 0, 0, 0},
        {"CSV with a byte-order mark, CR LF and quotes",
         "\xEF\xBB\xBFIMEI,Model,Note\r\n\"356796486317319\",\"iPhone X\",OK\r\n356796486317327,iPhone 8,8\r\n",
         {"356796486317319", "356796486317327"}, 9, 0, 0},
        {"TSV with serial numbers in lower case", "f17xk0abjc6l\tgrey\nc02abc1234\t\n",
         {"F17XK0ABJC6L", "C02ABC1234"}, 1, 0, 0},
        {"repeats, also in another case", "f17xk0abjc6l F17XK0ABJC6L 356796486317319 356796486317319",
         {"F17XK0ABJC6L", "356796486317319"}, 0, 2, 0},
        {"a wrong check digit is kept and counted", "356796486317310", {"356796486317310"}, 0, 0, 1},
        {"digits of other lengths and all-digit serial lengths", "12345678901234 123456789012 1234567890",
         {}, 3, 0, 0},
    };
    for (const Case& c : cases) {
        // The four checks serve all cases, so the trace adds the case's name to a failure.
        SCOPED_TRACE(c.name);
        const IdentifierIntake intake = takeIdentifiers(c.text);
        EXPECT_EQ(intake.identifiers, c.identifiers);
        EXPECT_EQ(intake.leftOut, c.leftOut);
        EXPECT_EQ(intake.repeats, c.repeats);
        EXPECT_EQ(intake.badCheckDigits, c.badCheckDigits);
    }
}
