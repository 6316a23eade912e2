/*
 * Covers pasting identifiers or order numbers into the results table. The pasted text is cut into
 * tokens, which are counted for a caption, weighed against the balance and appended as table rows.
 * Filters for shape and duplicates decide which serial numbers become rows, while order numbers
 * pass unfiltered. Row 0 is the header, so records start at row 1 and a record's ID equals its row
 * number. The last test runs one import in slices and compares it with the import done in one go.
 */
#include "exchange/fast_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/regex_matcher.h"
#include "core/table_layout.h"

using namespace tarvo;

namespace {

using Texts = std::vector<std::string>;

// A table with no identifiers still has one row, the header, so the given identifiers land in rows
// 1 and up.
ResultTable serviceTable(std::initializer_list<const char*> identifiers = {}) {
    ResultTable table;
    rebuildForService(table, "型号\r\n颜色");
    for (const char* identifier : identifiers) appendRecord(table, identifier);
    return table;
}

// Passing the row count taken before an import as fromRow returns just the rows that import added.
Texts column(const ResultTable& table, int column, int fromRow = 1) {
    Texts out;
    for (int row = fromRow; row < table.rowCount(); ++row) out.push_back(table.cellText(row, column));
    return out;
}

}  // namespace

// Bytes outside ASCII separate tokens, so the two UTF-8 bytes of an accented letter split
// "x\xC3\xA9y" into "x" and "y". A locale-dependent letter test could join them. Case is kept at
// this stage; upper-casing comes with the import.
TEST(FastImport, TokensAreRunsOfAsciiLettersAndDigits) {
    struct Case {
        std::string text;
        Texts tokens;
    } cases[] = {
        {"", {}},
        {" \r\n\t,-/", {}},
        {"356938035643809\r\nC02XK0ABJG5H\r\n", {"356938035643809", "C02XK0ABJG5H"}},
        {"3569-3803/5643 809", {"3569", "3803", "5643", "809"}},
        {"abc，DEF；中文gh", {"abc", "DEF", "gh"}},
        {"A A a", {"A", "A", "a"}},
        {"x\xC3\xA9y", {"x", "y"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tokenise(c.text), c.tokens) << c.text;
        // The same tokens as the regular expression [0-9a-zA-Z]+ finds.
        RegexMatcher matcher;
        // The expression states the token rule a second time, independently of tokenise, so a slip
        // in the hand-written expectations would show up too.
        ASSERT_TRUE(matcher.execute("[0-9a-zA-Z]+", c.text));
        Texts matches;
        // Matches are numbered from 1, hence the inclusive upper bound.
        for (int i = 1; i <= matcher.matchCount(); ++i) matches.push_back(matcher.matchText(i));
        EXPECT_EQ(matches, c.tokens) << c.text;
    }
}

// Length alone does not decide. Fifteen characters must all be digits, while twelve or ten need at
// least one letter, which keeps plain numbers such as "1234567890" out. A lower-case letter is
// enough, as "123456789a" shows.
TEST(FastImport, SerialShapeIsFifteenDigitsOrTwelveOrTenWithALetter) {
    struct Case {
        const char* token;
        bool shaped;
    } cases[] = {
        {"356938035643809", true},   {"35693803564380A", false}, {"35693803564380", false},
        {"3569380356438090", false}, {"C02XK0ABJG5H", true},     {"123456789012", false},
        {"A23456789012", true},      {"F17ABCDE12", true},       {"1234567890", false},
        {"123456789a", true},        {"ABCDEFGHIJK", false},     {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isSerialShaped(c.token), c.shaped) << c.token;

    // A separator inside an identifier leaves two tokens that are not identifiers any more.
    EXPECT_EQ(countSerials("3569380356-43809 C02XK0ABJG5H 356938035643809"), 2);
}

TEST(FastImport, CounterAddsCheckDigitFailuresAndRepeats) {
    // This is the Luhn check used for IMEIs: with every second digit doubled and its digits added,
    // the first fourteen give 52, and the final 8 brings the sum to 60, a multiple of ten. A final
    // 9 gives 61 and fails.
    EXPECT_TRUE(passesImeiCheck("490154203237518"));
    EXPECT_FALSE(passesImeiCheck("490154203237519"));
    EXPECT_FALSE(passesImeiCheck("49015420323751A"));

    // Repeats count the occurrences after the first, ignoring case: four tokens naming two devices
    // give 2. A wrong identifier pasted twice adds 2 to the check digit failures and 1 to the
    // repeats. The check digit applies to the fifteen-digit form, so C02XK0ABJG5H is not counted
    // as wrong. The caption leaves out the parts that are zero.
    struct Case {
        std::string text;
        PasteCounts counts;
        std::string caption;
    } cases[] = {
        {"", {0, 0, 0}, "当前串号0个"},
        {"490154203237518 C02XK0ABJG5H 12345", {2, 0, 0}, "当前串号2个"},
        {"490154203237519 490154203237518", {2, 1, 0}, "当前串号2个，校验位错误1个"},
        {"c02xk0abjg5h C02XK0ABJG5H 490154203237518 490154203237518", {4, 0, 2}, "当前串号4个，重复2个"},
        {"490154203237519\r\n490154203237519", {2, 2, 1}, "当前串号2个，校验位错误2个，重复1个"},
        {"12345 12345", {0, 0, 0}, "当前串号0个"},  // only identifier-shaped tokens count
    };
    for (const auto& c : cases) {
        const PasteCounts counts = countPaste(c.text);
        EXPECT_EQ(counts.serials, c.counts.serials) << c.text;
        EXPECT_EQ(counts.badCheckDigits, c.counts.badCheckDigits) << c.text;
        EXPECT_EQ(counts.repeats, c.counts.repeats) << c.text;
        // Both counters must apply the same shape rule, otherwise two counts shown for one paste
        // could differ.
        EXPECT_EQ(counts.serials, countSerials(c.text)) << c.text;
        EXPECT_EQ(counterText(counts), c.caption) << c.text;
    }
}

TEST(FastImport, PendingCountsRecordsWithoutReference) {
    ResultTable table = serviceTable({"A", "B", "C"});
    EXPECT_EQ(pendingCount(table), 3);  // the header's 单号 is never counted
    table.setCellText(2, col::kReference, "1001");
    // Any text in the reference column ends the pending state, even a message saying the balance
    // is too low. Of the three records only the first is left.
    table.setCellText(3, col::kReference, "余额不足！");
    EXPECT_EQ(pendingCount(table), 1);
    EXPECT_EQ(pendingCount(serviceTable()), 0);
}

// The balance divided by the price is cut toward zero, and the pending records are subtracted
// afterwards. So 1 / 3 with 2 pending gives 0 - 2 = -2, and -5 / 2 gives -2, not -3. The negative
// count goes into the notice as it is.
TEST(FastImport, BalanceNoticeAndAffordableCount) {
    struct Case {
        double balance;
        double price;
        int pending;
        // Empty for a price of zero, where there is no quotient. Callers must read that as
        // unlimited, not as zero.
        std::optional<std::int64_t> affordable;
        std::string notice;
    } cases[] = {
        {10, 1, 3, 7, "去除已导入未查询3个，当前可用余额可导入本服务串号7个"},
        {10, 3, 0, 3, "去除已导入未查询0个，当前可用余额可导入本服务串号3个"},
        {1, 3, 2, -2, "去除已导入未查询2个，当前可用余额可导入本服务串号-2个"},
        // Exact decimal arithmetic: in doubles these quotients are 2.999... and 9.999...
        {0.3, 0.1, 0, 3, "去除已导入未查询0个，当前可用余额可导入本服务串号3个"},
        {12.35, 1.235, 0, 10, "去除已导入未查询0个，当前可用余额可导入本服务串号10个"},
        {12.35, 1.235, 4, 6, "去除已导入未查询4个，当前可用余额可导入本服务串号6个"},
        {0.07, 0.007, 0, 10, "去除已导入未查询0个，当前可用余额可导入本服务串号10个"},
        {12.34, 1.235, 0, 9, "去除已导入未查询0个，当前可用余额可导入本服务串号9个"},
        {-5, 2, 0, -2, "去除已导入未查询0个，当前可用余额可导入本服务串号-2个"},
        {10, 0, 4, std::nullopt, "去除已导入未查询4个，本服务免费，可导入串号不限数量"},
        {0, 0, 0, std::nullopt, "去除已导入未查询0个，本服务免费，可导入串号不限数量"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(affordableCount(c.balance, c.price, c.pending), c.affordable) << c.balance << "/" << c.price;
        EXPECT_EQ(balanceNotice(c.balance, c.price, c.pending), c.notice);
    }
    // The quotient is 1e18, and the result stops at 1e15.
    EXPECT_EQ(affordableCount(1e9, 1e-9, 0), 1000000000000000);  // clamped, no overflow
}

// The cost covers the pending records as well as the new ones: (2 + 1) * 1.5 = 4.5. Comparing it
// with the balance directly would refuse 3 * 0.1 against 0.3, so a small tolerance is allowed. The
// arguments run count, pending, price, balance, whereas affordableCount takes the balance first.
TEST(FastImport, ImportAllowedUpToTheBalanceInclusive) {
    struct Case {
        int count;
        int pending;
        double price;
        double balance;
        bool allowed;
    } cases[] = {
        {2, 1, 1.5, 4.5, true},       // exactly the balance
        {2, 1, 1.5, 4.49, false},
        {3, 0, 0.1, 0.3, true},       // 0.30000000000000004 is within the tolerance
        {1, 0, 0.0, 0.0, true},       // free service
        {1, 0, 0.0, -0.01, false},    // free, but the balance is negative
        {4, 0, 1, 3, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(importAllowed(c.count, c.pending, c.price, c.balance), c.allowed)
            << c.count << " " << c.pending << " " << c.price << " " << c.balance;
    }
    // The button follows the test while there are identifiers, and keeps its state at n = 0.
    EXPECT_TRUE(importButtonShown(false, 3, 0, 1, 3));
    // Four records at price 1 cost more than the balance of 3, so a button that was shown goes
    // away.
    EXPECT_FALSE(importButtonShown(true, 4, 0, 1, 3));
    // With no identifiers the first argument, the present state, is returned unchanged.
    EXPECT_TRUE(importButtonShown(true, 0, 0, 1, 3));
    EXPECT_FALSE(importButtonShown(false, 0, 0, 1, 3));
    // Even a free service does not bring the button back while there is nothing to import.
    EXPECT_FALSE(importButtonShown(false, 0, 0, 0, 3));
}

TEST(FastImport, SerialImportNumbersUpperCasesAndWidens) {
    ResultTable table = serviceTable();
    // A width set beforehand shows that the import leaves the ID column alone and widens from
    // column 2 on.
    table.setColumnWidth(1, 40);
    // Six tokens go in and four rows come out, because "x" and "B2" fail the shape filter. The
    // duplicate filter is off here.
    EXPECT_EQ(importTokens(ImportMode::SerialNumbers, "356938035643809 c02xk0abjg5h x 490154203237518 F17ABCDE12 B2", true,
                           false, table)
                  .appended,
              4);
    EXPECT_EQ(column(table, col::kId), (Texts{"1", "2", "3", "4"}));
    EXPECT_EQ(column(table, col::kIdentifier),
              (Texts{"356938035643809", "C02XK0ABJG5H", "490154203237518", "F17ABCDE12"}));
    EXPECT_EQ(column(table, col::kReference), (Texts{"", "", "", ""}));
    for (int row = 1; row < table.rowCount(); ++row) EXPECT_TRUE(table.isChecked(row));
    EXPECT_EQ(table.columnWidth(0), 25);
    EXPECT_EQ(table.columnWidth(1), 40);
    for (int c = 2; c < table.columnCount(); ++c) EXPECT_EQ(table.columnWidth(c), 120) << c;

    // Five rows so far with the next paste: IDs continue from the row count.
    importTokens(ImportMode::SerialNumbers, "C02XK0ABJG5J", true, false, table);
    // With the shape filter off, "x1" is appended as well, so this paste adds two rows, with IDs 6
    // and 7.
    importTokens(ImportMode::SerialNumbers, "x1 c02xk0abjg5k", false, false, table);
    EXPECT_EQ(column(table, col::kId), (Texts{"1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(column(table, col::kIdentifier).back(), "C02XK0ABJG5K");
    // column() starts at row 1, so index 5 is the record with ID 6.
    EXPECT_EQ(column(table, col::kIdentifier)[5], "X1");  // without the shape filter every token goes in
}

// A duplicate is an identifier whose upper-case form is already a whole value of column 2: one
// that is part of a longer value is a device of its own, and one in lower case is the same device.
TEST(FastImport, DuplicateFilterMatchesWholeIdentifiersInAnyCase) {
    // Several cases would fail if duplicates were searched for as a piece of text. With "12" and
    // "34" stored, "23" would be found in the joined column, and "IMEI" in the header "-IMEI/SN-".
    // Neither is a whole stored identifier, so both are imported. The final "imei" is dropped
    // because the first token of the same paste was already stored as "IMEI".
    struct Case {
        const char* name;
        std::initializer_list<const char*> existing;
        std::string paste;
        bool keepOnlySerials;
        Texts added;  // column 2 of the new rows
        // Counts the tokens dropped by the duplicate filter alone. A token that fails on its
        // shape, such as "12345" in the last case, is not included.
        int skippedDuplicates;
    } cases[] = {
        {"exact value", {"356938035643809"}, "356938035643809 490154203237518", true, {"490154203237518"}, 1},
        {"part of a longer value", {"ABC356938035643809"}, "356938035643809", true, {"356938035643809"}, 0},
        {"header words", {}, "IMEI SN MEI N-S imei", false, {"IMEI", "SN", "MEI", "N", "S"}, 1},
        {"no match across rows", {"12", "34"}, "23 1234 12", false, {"23", "1234"}, 1},
        {"lower case typed twice", {}, "c02xk0abjg5h c02xk0abjg5h", true, {"C02XK0ABJG5H"}, 1},
        {"lower case of a stored value", {"C02XK0ABJG5H"}, "c02xk0abjg5h", true, {}, 1},
        {"upper case twice in one paste", {}, "C02XK0ABJG5H C02XK0ABJG5H", true, {"C02XK0ABJG5H"}, 1},
        {"part of a token imported earlier", {}, "C02XK0ABJG5H K0ABJ", false, {"C02XK0ABJG5H", "K0ABJ"}, 0},
        {"shape filter after the duplicate filter", {}, "12345 C02XK0ABJG5H", true, {"C02XK0ABJG5H"}, 0},
    };
    for (const auto& c : cases) {
        ResultTable table = serviceTable(c.existing);
        // The row count before the import is also the index of the first row it adds.
        const int before = table.rowCount();
        const ImportSummary summary = importTokens(ImportMode::SerialNumbers, c.paste, c.keepOnlySerials, true, table);
        EXPECT_EQ(column(table, col::kIdentifier, before), c.added) << c.name;
        EXPECT_EQ(summary.appended, static_cast<int>(c.added.size())) << c.name;
        EXPECT_EQ(summary.skippedDuplicates, c.skippedDuplicates) << c.name;
    }
}

// "123456" is already stored as an identifier, and none of the four tokens has the shape of a
// serial number. Either filter would therefore drop something if it applied to order numbers, and
// all four setting combinations must give the same rows. Upper-casing still applies, so "ab12"
// becomes "AB12".
TEST(FastImport, OrderNumbersFillColumnThreeWhateverTheFilters) {
    for (const bool keepOnlySerials : {false, true}) {
        for (const bool skipDuplicates : {false, true}) {
            ResultTable table = serviceTable({"123456"});
            const ImportSummary summary =
                importTokens(ImportMode::OrderNumbers, "123456 7788, ab12 IMEI", keepOnlySerials, skipDuplicates, table);
            EXPECT_EQ(summary.appended, 4);
            EXPECT_EQ(column(table, col::kId, 2), (Texts{"2", "3", "4", "5"}));
            EXPECT_EQ(column(table, col::kReference, 2), (Texts{"123456", "7788", "AB12", "IMEI"}));
            // The identifier column stays empty, so the number cannot be taken for a device.
            EXPECT_EQ(column(table, col::kIdentifier, 2), (Texts{"", "", "", ""}));
            for (int row = 2; row < table.rowCount(); ++row) EXPECT_TRUE(table.isChecked(row));
            EXPECT_EQ(table.columnWidth(2), 120);
        }
    }
}

// Widening belongs to the import itself, not to appending a row, so it also happens when the paste
// holds no token.
TEST(FastImport, EmptyPasteStillWidensTheColumns) {
    ResultTable table = serviceTable();
    EXPECT_EQ(importTokens(ImportMode::SerialNumbers, " \r\n", true, true, table).appended, 0);
    EXPECT_EQ(table.rowCount(), 1);
    for (int c = 2; c < table.columnCount(); ++c) EXPECT_EQ(table.columnWidth(c), 120) << c;
}

// The window imports in slices; the outcome must not depend on where the slices end, also when
// a duplicate within the paste lies across a slice boundary.
TEST(FastImport, SlicedImportEqualsTheWholeImport) {
    // Four of the seven tokens are duplicates: the two later forms of C02XK0ABJG5H, the second
    // 356938035643809, and F17ABCDE12, which the table already holds. "12" falls to the shape
    // filter, which leaves two new rows.
    const std::string paste = "C02XK0ABJG5H 356938035643809 c02xk0abjg5h C02XK0ABJG5H 12 356938035643809 F17ABCDE12";
    ResultTable whole = serviceTable({"F17ABCDE12"});
    importTokens(ImportMode::SerialNumbers, paste, true, true, whole);
    // A slice of 1 puts a boundary between all neighbouring tokens, while 100 exceeds the seven
    // tokens and takes them in one slice.
    for (std::size_t slice : {1u, 2u, 3u, 100u}) {
        ResultTable table = serviceTable({"F17ABCDE12"});
        // The import object keeps its place in the paste between steps, and the same table must be
        // handed to each step, since earlier slices have already added rows that later tokens are
        // compared with.
        TokenImport import(ImportMode::SerialNumbers, paste, ImportFilters{true, true}, table);
        int steps = 0;
        while (import.step(table, slice)) ++steps;
        // The loop ends when step returns false. That must mean that all tokens were handled, not
        // that a slice happened to add no row.
        EXPECT_TRUE(import.finished());
        EXPECT_EQ(import.tokensDone(), import.tokenCount());
        EXPECT_EQ(column(table, col::kIdentifier), column(whole, col::kIdentifier)) << slice;
        EXPECT_EQ(table.columnWidth(3), 120);
        EXPECT_EQ(import.summary().skippedDuplicates, 4);
    }
    // The reference result is checked against literal values too, since the comparison above would
    // also pass if both ways of importing were wrong alike.
    EXPECT_EQ(column(whole, col::kIdentifier), (Texts{"F17ABCDE12", "C02XK0ABJG5H", "356938035643809"}));
}
