/*
 * Cuts pasted text into tokens, judges their shape, weighs their number against a balance and
 * appends them to the results table as records. The counters and the import share one token
 * walker, so they agree on where a token begins and ends. TokenImport keeps its position between
 * step calls, along with a set of the identifiers already in the table, which its constructor
 * reads once. The step that reaches the last token also widens the columns and frees that set.
 */
#include "exchange/fast_import.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

namespace tarvo {

namespace {

constexpr int kImportedColumnWidth = 120;
// Absorbs the rounding of binary doubles: 3 × 0.1 gives 0.30000000000000004, which a balance of
// 0.3 must still cover.
constexpr double kBalanceTolerance = 0.0000001;

bool isAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::string upperCase(std::string_view token) {
    std::string upper(token);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// Calls f(token) for every token of the text, without building a list.
template <typename F>
void forEachToken(std::string_view text, F&& f) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && !isAsciiAlnum(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && isAsciiAlnum(text[i])) ++i;
        // Separators at the end of the text leave i equal to start, so no empty token is passed
        // on. The token is a view into the text, so f must copy what it keeps.
        if (i > start) f(text.substr(start, i - start));
    }
}

}  // namespace

std::vector<std::string> tokenise(std::string_view text) {
    std::vector<std::string> tokens;
    forEachToken(text, [&](std::string_view token) { tokens.emplace_back(token); });
    return tokens;
}

bool isSerialShaped(std::string_view token) {
    switch (token.size()) {
    case 15: return allDigits(token);
    case 12:
    // Ten or twelve digits alone do not count: 1234567890 is refused, 12345678AB is accepted.
    case 10: return !allDigits(token);
    default: return false;
    }
}

bool passesImeiCheck(std::string_view token) {
    if (token.size() != 15 || !allDigits(token)) return false;
    int sum = 0;
    // From the check digit leftwards, every second digit is doubled.
    for (std::size_t k = 0; k < token.size(); ++k) {
        int digit = token[token.size() - 1 - k] - '0';
        if (k % 2 == 1) {
            digit *= 2;
            // Taking 9 off equals adding the two digits: 8 doubled is 16, and 1 + 6 = 7 = 16 - 9.
            if (digit > 9) digit -= 9;
        }
        sum += digit;
    }
    return sum % 10 == 0;
}

int countSerials(std::string_view text) {
    int count = 0;
    forEachToken(text, [&](std::string_view token) { count += isSerialShaped(token) ? 1 : 0; });
    return count;
}

PasteCounts countPaste(std::string_view text) {
    PasteCounts counts;
    std::unordered_set<std::string> seen;
    forEachToken(text, [&](std::string_view token) {
        if (!isSerialShaped(token)) return;
        ++counts.serials;
        // Judged before the repeat test, so a wrong number pasted twice counts twice here and once
        // as a repeat.
        if (allDigits(token) && !passesImeiCheck(token)) ++counts.badCheckDigits;
        if (!seen.insert(upperCase(token)).second) ++counts.repeats;
    });
    return counts;
}

std::string counterText(const PasteCounts& counts) {
    std::string text = "当前串号" + std::to_string(counts.serials) + "个";
    if (counts.badCheckDigits > 0) text += "，校验位错误" + std::to_string(counts.badCheckDigits) + "个";
    if (counts.repeats > 0) text += "，重复" + std::to_string(counts.repeats) + "个";
    return text;
}

int pendingCount(const ResultTable& table) {
    int count = 0;
    for (int row = 0; row < table.rowCount(); ++row) {
        if (table.cellText(row, col::kReference).empty()) ++count;
    }
    return count;
}

std::optional<std::int64_t> affordableCount(double balance, double price, int pendingCount) {
    // Written as !(price > 0) so that a NaN price is caught too, since NaN > 0 is false.
    if (!(price > 0) || !std::isfinite(balance) || !std::isfinite(price)) return std::nullopt;
    // Balances carry 2 decimals and prices 3: counted in thousandths, the quotient is exact
    // (12.35 / 1.235 pays for 10 identifiers, where the doubles give 9.999...).
    const auto thousandths = [](double value) {
        // Keeps the product within 64 bits, as llround's result is unspecified outside its range.
        constexpr double kMaxThousandths = 9e17;
        return std::llround(std::clamp(value * 1000.0, -kMaxThousandths, kMaxThousandths));
    };
    // A tiny price would overflow the integer; such a count is unlimited for every purpose.
    constexpr std::int64_t kLimit = 1000000000000000;
    // A price below 0.0005 rounds to 0 units and must not become the divisor.
    const std::int64_t priceUnits = thousandths(price);
    const std::int64_t quotient = priceUnits == 0 ? kLimit : thousandths(balance) / priceUnits;
    // Balance 10.00, price 0.3 and 2 pending: 10000 / 300 = 33, so 31 remain. The clamp comes
    // first, so taking off an int cannot overflow.
    return std::clamp(quotient, -kLimit, kLimit) - pendingCount;
}

std::string balanceNotice(double balance, double price, int pendingCount) {
    std::string text = "去除已导入未查询" + std::to_string(pendingCount) + "个，";
    const auto affordable = affordableCount(balance, price, pendingCount);
    if (!affordable) return text + "本服务免费，可导入串号不限数量";
    return text + "当前可用余额可导入本服务串号" + std::to_string(*affordable) + "个";
}

bool importAllowed(int count, int pendingCount, double price, double balance) {
    const double total = (static_cast<double>(count) + static_cast<double>(pendingCount)) * price;
    return total - balance <= kBalanceTolerance;
}

bool importButtonShown(bool shownBefore, int count, int pendingCount, double price, double balance) {
    if (count <= 0) return shownBefore;
    return importAllowed(count, pendingCount, price, balance);
}

void widenImportedColumns(ResultTable& table) {
    for (int column = col::kIdentifier; column < table.columnCount(); ++column) {
        table.setColumnWidth(column, kImportedColumnWidth);
    }
}

TokenImport::TokenImport(ImportMode mode, std::string_view text, ImportFilters filters, const ResultTable& table)
    : mode_(mode), filters_(filters), tokens_(tokenise(text)) {
    if (mode_ != ImportMode::SerialNumbers || !filters_.skipDuplicates) return;
    // The records' column-2 values; rows appended by this import are added as they are made.
    column2_.reserve(static_cast<std::size_t>(table.rowCount()) + tokens_.size());
    // Row 0 holds the titles and is left out. Empty cells enter the set as an empty string, which
    // matches nothing, since tokens are never empty.
    for (int row = 1; row < table.rowCount(); ++row) column2_.insert(upperCase(table.cellText(row, col::kIdentifier)));
}

bool TokenImport::step(ResultTable& table, std::size_t maxTokens) {
    const std::size_t end = std::min(tokens_.size(), next_ + maxTokens);
    for (; next_ < end; ++next_) {
        const std::string& token = tokens_[next_];
        if (mode_ == ImportMode::SerialNumbers) {
            // Tested before the shape, so a token that fails both tests counts as a duplicate
            // only.
            if (filters_.skipDuplicates && column2_.count(upperCase(token))) {
                ++summary_.skippedDuplicates;
                continue;
            }
            if (filters_.keepOnlySerials && !isSerialShaped(token)) {
                ++summary_.skippedNotSerial;
                continue;
            }
        }
        const int row = table.appendRow();
        if (row < 0) continue;
        const std::string upper = upperCase(token);
        table.setChecked(row, true);
        table.setCellText(row, col::kId, std::to_string(row));
        if (mode_ == ImportMode::SerialNumbers) {
            table.setCellText(row, col::kIdentifier, upper);
            // Lets a later copy in the same paste be caught, even in another slice: ab12345678
            // then AB12345678 gives one record.
            if (filters_.skipDuplicates) column2_.insert(upper);
        } else {
            table.setCellText(row, col::kReference, upper);
        }
        ++summary_.appended;
    }
    if (finished()) {
        widenImportedColumns(table);
        std::unordered_set<std::string>().swap(column2_);  // can be large; not needed any more
    }
    return !finished();
}

ImportSummary importTokens(ImportMode mode, std::string_view text, bool keepOnlySerials, bool skipDuplicates,
                           ResultTable& table) {
    // A new import starts at token 0, so the largest size_t can be added to its position without
    // wrapping, and a single step call takes every token.
    TokenImport import(mode, text, ImportFilters{keepOnlySerials, skipDuplicates}, table);
    import.step(table, std::numeric_limits<std::size_t>::max());
    return import.summary();
}

}  // namespace tarvo
