#pragma once
// Fast import: turns a pasted block of text into new records of the results table. Plain
// functions over texts, numbers and the ResultTable, so that the import window only feeds them
// and shows their results.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/result_table.h"

namespace tarvo {

enum class ImportMode { SerialNumbers, OrderNumbers };

// The maximal runs of the ASCII characters 0-9, a-z and A-Z, in text order; every other byte
// only separates them. A token that occurs twice is listed twice.
std::vector<std::string> tokenise(std::string_view text);

// 15 digits (an IMEI), or 12 or 10 characters with at least one that is not a digit.
bool isSerialShaped(std::string_view token);

// True for a 15-digit token whose last digit is the Luhn check digit of the first fourteen.
bool passesImeiCheck(std::string_view token);

// How many tokens of the text are serial-shaped.
int countSerials(std::string_view text);

// The live counter's figures for a pasted text.
struct PasteCounts {
    int serials = 0;          // serial-shaped tokens
    int badCheckDigits = 0;   // 15-digit tokens whose check digit is wrong
    int repeats = 0;          // serial-shaped tokens whose upper-case form came earlier in the paste
};
PasteCounts countPaste(std::string_view text);

// "当前串号n个", followed by "，校验位错误x个" and "，重复y个" when those are above 0.
std::string counterText(const PasteCounts& counts);

// Records whose column 3 ("单号") is empty: imported but not submitted yet.
int pendingCount(const ResultTable& table);

// How many more identifiers the balance pays for at this price: balance ÷ price truncated
// toward zero, computed exactly in thousandths (balances have 2 decimals, prices 3), minus
// pendingCount (may be negative). nullopt for a free service (price not above 0), where no
// such limit exists.
std::optional<std::int64_t> affordableCount(double balance, double price, int pendingCount);

// The balance notice shown when the window opens.
//   "去除已导入未查询p个，当前可用余额可导入本服务串号a个"
//   free service: "去除已导入未查询p个，本服务免费，可导入串号不限数量"
std::string balanceNotice(double balance, double price, int pendingCount);

// Whether the balance covers count more identifiers besides the pending ones:
// (count + pendingCount) × price − balance ≤ 0.0000001.
bool importAllowed(int count, int pendingCount, double price, double balance);

// The state of the import button after a text change with `count` serial-shaped tokens: shown
// when allowed, hidden when not, unchanged when count is 0.
bool importButtonShown(bool shownBefore, int count, int pendingCount, double price, double balance);

struct ImportFilters {
    bool keepOnlySerials = true;   // 选择框1 "筛选串号"
    bool skipDuplicates = true;    // 选择框2 "过滤重复"
};

struct ImportSummary {
    int appended = 0;
    int skippedDuplicates = 0;
    int skippedNotSerial = 0;
};

// An import that can run in slices, so that the window can process its events between them.
// Serial numbers: a token is skipped when duplicates are filtered and its upper-case form is
// already a whole column-2 value of the table (rows appended earlier by this import included),
// or when only serial-shaped tokens are kept and it is not one; otherwise it becomes a checked
// record with ID = its row and column 2 = the token in upper case. Only a whole value counts: an
// identifier that is part of a longer one is a device of its own, and one typed in lower case is
// the same device as in upper case (both would be paid for). Order numbers: every token becomes a checked record with column 3 = the
// token in upper case and column 2 empty. When all tokens are done, every column from 2 on is
// made 120 pixels wide.
//
// The table must not be changed by anyone else between the slices.
class TokenImport {
public:
    TokenImport(ImportMode mode, std::string_view text, ImportFilters filters, const ResultTable& table);

    // Imports up to maxTokens more tokens; returns true while tokens remain.
    bool step(ResultTable& table, std::size_t maxTokens);
    bool finished() const { return next_ >= tokens_.size(); }
    std::size_t tokenCount() const { return tokens_.size(); }
    std::size_t tokensDone() const { return next_; }
    const ImportSummary& summary() const { return summary_; }

private:
    ImportMode mode_;
    ImportFilters filters_;
    std::vector<std::string> tokens_;
    std::size_t next_ = 0;
    ImportSummary summary_;
    std::unordered_set<std::string> column2_;  // upper-case column-2 values (with the duplicate filter)
};

// The whole import in one go.
ImportSummary importTokens(ImportMode mode, std::string_view text, bool keepOnlySerials, bool skipDuplicates,
                           ResultTable& table);

// Every column from 2 on gets 120 pixels.
void widenImportedColumns(ResultTable& table);

}  // namespace tarvo
