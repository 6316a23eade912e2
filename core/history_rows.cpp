#include "core/history_rows.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>
#include <string_view>

#include "core/history_blob.h"

namespace tarvo {

namespace {

class Query {
public:
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Query() { sqlite3_finalize(stmt_); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    // Restarts the query with ?1 = from.
    void restartAt(std::int64_t from) {
        sqlite3_reset(stmt_);
        sqlite3_bind_int64(stmt_, 1, from);
    }
    int step() { return sqlite3_step(stmt_); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// The row under the query's cursor, decoded; nullopt when not even its first cells read.
std::optional<StoredRow> decodeRow(sqlite3_stmt* stmt, std::size_t columnCount) {
    StoredRow row;
    row.number = sqlite3_column_int64(stmt, 0);
    row.checked = sqlite3_column_int(stmt, 1) != 0;
    const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, 2));
    const std::string_view bytes(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, 2)));
    if (decodeHistoryCells(bytes, columnCount, row.texts, row.colours)) return row;
    // The cells decoded before the damage are kept when they reach 单号 and name an identifier:
    // its reference number (or outcome) must not be forgotten, or the identifier would be paid
    // for again. What came after is unknown, so 状态 and the results stay empty.
    const auto kept = static_cast<std::size_t>(col::kReference) + 1;
    if (row.number <= 0 || row.texts.size() < kept || kept > columnCount || row.texts[col::kIdentifier].empty()) {
        return std::nullopt;
    }
    row.texts.resize(kept);
    row.colours.resize(kept);
    row.texts.resize(columnCount);
    row.colours.resize(columnCount);
    row.partial = true;
    return row;
}

// a + b, held at the largest row number instead of overflowing (b >= 0).
std::int64_t plus(std::int64_t a, std::int64_t b) {
    return a > std::numeric_limits<std::int64_t>::max() - b ? std::numeric_limits<std::int64_t>::max() : a + b;
}

std::int64_t pragmaNumber(sqlite3* db, const char* sql) {
    Query query(db, sql);
    return query && query.step() == SQLITE_ROW ? sqlite3_column_int64(query.get(), 0) : 0;
}

}  // namespace

bool isPassingSqliteError(int code) {
    switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_IOERR:
    case SQLITE_NOMEM:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_INTERRUPT: return true;
    default: return false;
    }
}

StoredRows readStoredRows(sqlite3* db, std::size_t columnCount) {
    StoredRows out;
    auto failed = [&](int code) {
        if (isPassingSqliteError(code)) {
            out.passingError = code;
            return true;
        }
        out.damaged = true;
        return false;
    };

    // Rows numbered below 0 are none of ours; those that read are kept as records (they may
    // name a paid identifier). Damage among them ends their scan, not the file's.
    {
        Query stray(db, "SELECT row, checked, cells FROM rows WHERE row < 0 ORDER BY row");
        if (!stray) {
            if (failed(sqlite3_errcode(db))) return out;
        } else {
            int step = SQLITE_ROW;
            while ((step = stray.step()) == SQLITE_ROW) {
                ++out.stray;
                if (auto row = decodeRow(stray.get(), columnCount)) {
                    out.partial += row->partial ? 1 : 0;
                    out.records.push_back(std::move(*row));
                } else {
                    ++out.lost;
                }
            }
            if (step != SQLITE_DONE && failed(step)) return out;
        }
    }

    Query scan(db, "SELECT row, checked, cells FROM rows WHERE row >= ?1 ORDER BY row");
    if (!scan) {
        failed(sqlite3_errcode(db));
        return out;
    }
    // The most rows the file's pages could hold (a row takes more than 16 bytes).
    std::int64_t rowCapacity = 0;
    const auto capacity = [&] {
        if (rowCapacity == 0) {
            rowCapacity = std::max<std::int64_t>(1, pragmaNumber(db, "PRAGMA page_count")) *
                          std::max<std::int64_t>(16, pragmaNumber(db, "PRAGMA page_size") / 16);
        }
        return rowCapacity;
    };
    std::int64_t next = 0;      // where the scan goes on
    std::int64_t expected = 1;  // the record number that should come next
    std::optional<std::int64_t> last;  // the highest row number, once known
    std::int64_t giveUpAt = std::numeric_limits<std::int64_t>::max();
    std::int64_t failedSteps = 0;  // failed restarts since the last row that read
    bool endReached = false;
    while (!endReached) {
        scan.restartAt(next);
        int step = SQLITE_ROW;
        while ((step = scan.step()) == SQLITE_ROW) {
            const std::int64_t number = sqlite3_column_int64(scan.get(), 0);
            next = plus(number, 1);
            failedSteps = 0;
            if (number == 0) {
                if (auto row = decodeRow(scan.get(), columnCount)) out.header = std::move(*row);
                continue;
            }
            if (number > expected) {
                // A gap no file of this size could hold is a stray row number, not lost rows.
                if (number - expected > capacity()) ++out.stray;
                else out.lost += static_cast<int>(number - expected);
            }
            expected = plus(number, 1);
            if (auto row = decodeRow(scan.get(), columnCount)) {
                out.partial += row->partial ? 1 : 0;
                out.records.push_back(std::move(*row));
            } else {
                ++out.lost;
            }
        }
        if (step == SQLITE_DONE) break;
        if (failed(step)) return out;
        // Damage at the scan's position: step past it one row number at a time, up to the last
        // row (when the file still tells it) or as many rows as its pages could hold.
        if (!last && giveUpAt == std::numeric_limits<std::int64_t>::max()) {
            Query highest(db, "SELECT max(row) FROM rows");
            if (highest && highest.step() == SQLITE_ROW && sqlite3_column_type(highest.get(), 0) == SQLITE_INTEGER) {
                last = sqlite3_column_int64(highest.get(), 0);
                giveUpAt = *last;
            } else {
                giveUpAt = plus(next, capacity());
            }
        }
        // One damaged page holds at most a few thousand rows; past that the steps grow, so that
        // a damaged root page does not cost millions of tries.
        constexpr std::int64_t kSingleSteps = 4096;
        ++failedSteps;
        const std::int64_t stride =
            failedSteps <= kSingleSteps ? 1 : std::int64_t{1} << std::min<std::int64_t>(failedSteps - kSingleSteps, 40);
        if (next >= giveUpAt || stride > giveUpAt - next) endReached = true;
        else next += stride;
    }
    if (endReached) {
        if (last) {
            if (*last >= expected) out.lost += static_cast<int>(std::min(*last - expected + 1, capacity()));
        } else {
            out.tailLost = true;
        }
    }
    return out;
}

}  // namespace tarvo
