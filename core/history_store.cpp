#include "core/history_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "core/history_blob.h"
#include "core/history_rows.h"
#include "core/path_text.h"

namespace tarvo {

namespace {

// Made in one transaction: another reader never sees a half-made file.
constexpr const char* kSchema =
    "BEGIN IMMEDIATE;"
    "CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value TEXT);"
    "CREATE TABLE IF NOT EXISTS columns(col INTEGER PRIMARY KEY, width INTEGER NOT NULL,"
    " check_column INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS rows(row INTEGER PRIMARY KEY, checked INTEGER NOT NULL,"
    " cells BLOB NOT NULL);"
    "INSERT OR IGNORE INTO meta(key, value) VALUES('format', 'tarvo-history-1');"
    "COMMIT;";

// A prepared statement that finalises itself.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    explicit operator bool() const { return stmt_ != nullptr; }
    sqlite3_stmt* get() const { return stmt_; }
    int step() { return sqlite3_step(stmt_); }
    void reset() {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Leaves a cached statement ready for its next use (reset, no bindings) however the use ends.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt) : stmt_(stmt) {}
    ~StatementUse() { done(); }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    int step() { return sqlite3_step(stmt_); }
    void done() {
        if (!stmt_) return;
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
        stmt_ = nullptr;
    }

private:
    sqlite3_stmt* stmt_;
};

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Rows copied out of the table, ready to be written without holding the table's lock.
// A row is copied straight into its stored bytes: one buffer per row instead of one string per
// cell, which halves the work of a whole-table save.
struct RowCopy {
    int row = 0;
    bool checked = false;
    std::string cells;  // the history blob
};

RowCopy copyRow(const ResultTable& table, int row) {
    RowCopy copy;
    copy.row = row;
    copy.checked = table.isChecked(row);
    const int columns = table.columnCount();
    for (int c = 0; c < columns; ++c) {
        appendHistoryCell(table.cellText(row, c), table.explicitTextColour(row, c), copy.cells);
    }
    return copy;
}

struct ColumnCopy {
    int width = 0;
    bool check = false;
};

struct TableCopy {
    bool whole = false;
    bool widths = false;  // only the column widths changed (columns holds them)
    int rowCount = 0;
    std::vector<ColumnCopy> columns;
    std::vector<RowCopy> rows;
    std::uint64_t structureVersion = 0;
};

}  // namespace

bool isWindowsDeviceName(std::string_view name) {
    const std::string_view base = name.substr(0, name.find('.'));
    if (base.size() != 3 && base.size() != 4) return false;
    std::string upper(base);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '0' &&
           upper[3] <= '9';
}

bool differOnlyInCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size() || a == b) return false;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool isSafeServiceId(std::string_view id) {
    if (id.empty() || id.size() > 128 || id.find("..") != std::string_view::npos) return false;
    if (id == "." || isWindowsDeviceName(id)) return false;
    return std::all_of(id.begin(), id.end(), [](char ch) {
        return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
               ch == '_' || ch == '.';
    });
}

std::string describeSqliteFailure(int code, std::string_view sqliteText) {
    const char* words = nullptr;
    switch (code & 0xFF) {
    case SQLITE_FULL: words = "磁盘已满"; break;
    case SQLITE_READONLY: words = "文件或文件夹只读，不能写入"; break;
    case SQLITE_PERM:
    case SQLITE_AUTH: words = "没有写入权限"; break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: words = "文件正被另一个程序占用"; break;
    case SQLITE_IOERR: words = "读写磁盘出错"; break;
    case SQLITE_CANTOPEN: words = "无法打开文件（文件夹不存在或没有权限）"; break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: words = "文件已损坏"; break;
    case SQLITE_NOMEM: words = "内存不足"; break;
    default: break;
    }
    if (!words) return std::string(sqliteText);
    return std::string(words) + "（" + std::string(sqliteText) + "）";
}

HistoryStore::HistoryStore(std::filesystem::path file, HistoryAccess access) : file_(std::move(file)), access_(access) {}

HistoryStore::~HistoryStore() { close(); }

void HistoryStore::close() {
    sqlite3_finalize(journalSelect_);
    sqlite3_finalize(journalUpdate_);
    sqlite3_finalize(journalBegin_);
    sqlite3_finalize(journalCommit_);
    journalSelect_ = nullptr;
    journalUpdate_ = nullptr;
    journalBegin_ = nullptr;
    journalCommit_ = nullptr;
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

sqlite3_stmt* HistoryStore::prepared(sqlite3_stmt*& slot, const char* sql) {
    if (!slot && sqlite3_prepare_v2(db_, sql, -1, &slot, nullptr) != SQLITE_OK) {
        sqlite3_finalize(slot);
        slot = nullptr;
    }
    return slot;
}

std::string HistoryStore::lastError() const {
    std::lock_guard guard(mutex_);
    return lastError_;
}

HistoryProblem HistoryStore::problem() const {
    std::lock_guard guard(mutex_);
    return problem_;
}

void HistoryStore::fail(HistoryProblem problem, std::string text) {
    problem_ = problem;
    lastError_ = std::move(text);
}

namespace {

// Errors that say the file is not a history database we can use (as opposed to one we may not
// write just now).
bool notOurs(sqlite3* db) {
    const int code = db ? (sqlite3_extended_errcode(db) & 0xFF) : SQLITE_OK;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_FORMAT;
}

bool notOursCode(int code) {
    code &= 0xFF;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_FORMAT;
}

// "file:" URI of a path for sqlite3_open_v2 (SQLITE_OPEN_URI): everything but unreserved
// characters and "/" percent-encoded, so "?", "#" and "%" in folder names stay part of the path.
std::string fileUri(const std::filesystem::path& path) {
    const std::string text = pathToUtf8(path.generic_u8string());
    std::string uri = "file:";
    if (path.is_absolute() && !text.starts_with('/')) uri += '/';  // file:/C:/… on Windows
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/' || c == ':';
        if (plain) {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0xF];
        }
    }
    return uri;
}

}  // namespace

// Called with the code and text read right where the failure happened (a rollback afterwards
// would replace SQLite's message with its own "no transaction is active").
void HistoryStore::failFromDatabase(int code, const std::string& text) {
    fail(notOursCode(code) ? HistoryProblem::NotOurs : HistoryProblem::Other, describeSqliteFailure(code, text));
}

// A reader needs no write access: the file is opened read-only; when SQLite cannot even read it
// that way (a write-ahead file it may not create in a read-only folder), it is read as an
// unchanging file, which is what a file nobody can write is.
bool HistoryStore::openForWriting() {
    if (!open()) return false;
    if (!damagedMark_) return true;
    fail(HistoryProblem::NotOurs, "the file is damaged");
    return false;
}

bool HistoryStore::openReadOnly() {
    const std::string uri = fileUri(file_);
    for (const char* query : {"?mode=ro", "?immutable=1"}) {
        close();
        const std::string name = uri + query;
        if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            close();
            continue;
        }
        sqlite3_busy_timeout(db_, 5000);
        Statement probe(db_, "SELECT count(*) FROM sqlite_master");
        if (probe && probe.step() == SQLITE_ROW) break;
    }
    if (!db_) {
        fail(HistoryProblem::Other, "cannot open the history file");
        return false;
    }
    if (!ensureSchema()) {
        close();
        return false;
    }
    return true;
}

bool HistoryStore::open() {
    if (db_) return true;
    if (access_ == HistoryAccess::ReadOnly) return openReadOnly();
    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    const std::string name = pathToUtf8(file_);
    if (sqlite3_open_v2(name.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        fail(notOurs(db_) ? HistoryProblem::NotOurs : HistoryProblem::Other,
             db_ ? describeSqliteFailure(sqlite3_errcode(db_), sqlite3_errmsg(db_)) : "cannot open the history file");
        close();
        return false;
    }
    sqlite3_busy_timeout(db_, 5000);
    // WAL keeps every committed transaction on disk when the process is killed; NORMAL skips
    // the fsync per commit, which only matters for power loss.
    // (The journal mode is switched only once the file is known to be ours.)
    if (!ensureSchema()) {
        close();
        return false;
    }
    if (!exec(db_, "PRAGMA journal_mode=WAL;") || !exec(db_, "PRAGMA synchronous=NORMAL;")) {
        failFromDatabase(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
        close();
        return false;
    }
    return true;
}

// Creates the tables of a new (empty) file; a file that already holds tables must carry our
// format mark and tables, and is never changed otherwise.
bool HistoryStore::ensureSchema() {
    auto failed = [this] {
        failFromDatabase(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
        exec(db_, "ROLLBACK;");
        return false;
    };
    bool empty = false;
    {
        Statement count(db_, "SELECT count(*) FROM sqlite_master");
        if (!count || count.step() != SQLITE_ROW) return failed();
        empty = sqlite3_column_int(count.get(), 0) == 0;
    }
    if (empty && access_ == HistoryAccess::ReadOnly) {
        fail(HistoryProblem::Other, "the file holds no table yet");
        return false;
    }
    if (empty && !exec(db_, kSchema)) return failed();
    Statement format(db_, "SELECT value FROM meta WHERE key='format'");
    Statement tables(db_, "SELECT 1 FROM columns, rows LIMIT 0");
    const int formatStep = format ? format.step() : SQLITE_ERROR;
    const bool known = formatStep == SQLITE_ROW && sqlite3_column_type(format.get(), 0) == SQLITE_TEXT &&
                       std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(format.get(), 0)),
                                   "tarvo-history-1") == 0;
    // Our tables with a damaged page under the format mark: the rows are still read (a load
    // reports the file incomplete, so HistoryFile sets it aside), but nothing is written to it.
    damagedMark_ = !known && tables && (formatStep & 0xFF) == SQLITE_CORRUPT;
    if (damagedMark_) return true;
    if (!known || !tables) {
        fail(HistoryProblem::NotOurs, "the file is a database of another kind");
        return false;
    }
    return true;
}

namespace {

// SQLite's result code and text of a failed write, read where it failed.
struct WriteFailure {
    int code = SQLITE_OK;
    std::string text;
};

// Writes the copy in one transaction. False with *failure filled when it could not be committed
// (the transaction is rolled back).
bool writeCopy(sqlite3* db, const TableCopy& copy, WriteFailure* failure) {
    auto failed = [&] {
        failure->code = sqlite3_extended_errcode(db);
        failure->text = sqlite3_errmsg(db);
        if (!sqlite3_get_autocommit(db)) exec(db, "ROLLBACK;");
        return false;
    };
    if (!exec(db, "BEGIN IMMEDIATE;")) return failed();
    bool ok = true;
    if (copy.whole) {
        ok = exec(db, "DELETE FROM rows; DELETE FROM columns;");
        Statement insertColumn(db, "INSERT INTO columns(col, width, check_column) VALUES(?,?,?)");
        ok = ok && static_cast<bool>(insertColumn);
        for (std::size_t c = 0; ok && c < copy.columns.size(); ++c) {
            sqlite3_bind_int(insertColumn.get(), 1, static_cast<int>(c));
            sqlite3_bind_int(insertColumn.get(), 2, copy.columns[c].width);
            sqlite3_bind_int(insertColumn.get(), 3, copy.columns[c].check ? 1 : 0);
            ok = insertColumn.step() == SQLITE_DONE;
            insertColumn.reset();
        }
    } else {
        Statement trim(db, "DELETE FROM rows WHERE row >= ?");
        ok = static_cast<bool>(trim);
        if (ok) {
            sqlite3_bind_int(trim.get(), 1, copy.rowCount);
            ok = trim.step() == SQLITE_DONE;
        }
        if (ok && copy.widths) {
            Statement width(db, "UPDATE columns SET width = ? WHERE col = ?");
            ok = static_cast<bool>(width);
            for (std::size_t c = 0; ok && c < copy.columns.size(); ++c) {
                sqlite3_bind_int(width.get(), 1, copy.columns[c].width);
                sqlite3_bind_int(width.get(), 2, static_cast<int>(c));
                ok = width.step() == SQLITE_DONE;
                width.reset();
            }
        }
    }
    Statement insertRow(db, "INSERT OR REPLACE INTO rows(row, checked, cells) VALUES(?,?,?)");
    ok = ok && static_cast<bool>(insertRow);
    for (std::size_t i = 0; ok && i < copy.rows.size(); ++i) {
        const RowCopy& row = copy.rows[i];
        sqlite3_bind_int(insertRow.get(), 1, row.row);
        sqlite3_bind_int(insertRow.get(), 2, row.checked ? 1 : 0);
        sqlite3_bind_blob(insertRow.get(), 3, row.cells.data(), static_cast<int>(row.cells.size()), SQLITE_STATIC);
        ok = insertRow.step() == SQLITE_DONE;
        insertRow.reset();
    }
    if (ok && exec(db, "COMMIT;")) return true;
    return failed();
}

// The whole table, for saves made while no worker writes to it.
TableCopy copyTable(const ResultTable& table) {
    TableCopy copy;
    copy.whole = true;
    copy.rowCount = table.rowCount();
    copy.structureVersion = table.structureVersion();
    for (int c = 0; c < table.columnCount(); ++c) copy.columns.push_back({table.columnWidth(c), table.isCheckColumn(c)});
    copy.rows.reserve(static_cast<std::size_t>(copy.rowCount));
    for (int r = 0; r < copy.rowCount; ++r) copy.rows.push_back(copyRow(table, r));
    return copy;
}

}  // namespace

namespace {

// Rows the journal has written since the table last showed a 单号 for them keep the journalled
// 单号 and 状态 in the copy; once the table shows one of its own, the table is the truth again.
void keepJournalled(std::map<int, JournalledCells>& journalled, std::vector<RowCopy>& rows) {
    if (journalled.empty()) return;
    for (RowCopy& copy : rows) {
        const auto entry = journalled.find(copy.row);
        if (entry == journalled.end()) continue;
        std::vector<std::string> texts;
        std::vector<std::optional<Colour>> colours;
        if (!decodeHistoryCells(copy.cells, 0, texts, colours) || texts.size() <= static_cast<std::size_t>(col::kStatus) ||
            texts[col::kIdentifier] != entry->second.identifier || !texts[col::kReference].empty()) {
            journalled.erase(entry);
            continue;
        }
        texts[col::kReference] = entry->second.reference;
        texts[col::kStatus] = entry->second.status;
        copy.cells.clear();
        encodeHistoryCells(texts, colours, copy.cells);
    }
}

}  // namespace

bool HistoryStore::save(const ResultTable& table) {
    std::lock_guard guard(mutex_);
    if (!openForWriting()) return false;
    TableCopy copy = copyTable(table);
    keepJournalled(journalled_, copy.rows);
    WriteFailure failure;
    if (!writeCopy(db_, copy, &failure)) {
        failFromDatabase(failure.code, failure.text);
        return false;
    }
    savedVersion_ = table.version();
    savedStructureVersion_ = copy.structureVersion;
    savedWidthsVersion_ = table.widthsVersion();
    fail(HistoryProblem::None, {});
    return true;
}

bool HistoryStore::saveChanges(const ResultTable& table, TableLock& lock, double* lockHeldMs) {
    // The store's mutex is held from the copy to the end of the write, so a reference number
    // journalled meanwhile (journal() waits for it) always lands after this write.
    std::lock_guard guard(mutex_);
    if (!openForWriting()) return false;

    // Rows are copied in short slices, each under the table's lock, so workers never wait long.
    // Every change after the first slice carries a version above `startVersion` and is written
    // by the next save, even when its row was copied earlier in this one.
    constexpr std::size_t kRowsPerSlice = 1000;
    double longestHold = 0;
    auto timed = [&](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        std::lock_guard tableGuard(lock);
        work();
        longestHold = std::max(longestHold, std::chrono::duration<double, std::milli>(
                                                std::chrono::steady_clock::now() - start).count());
    };

    TableCopy copy;
    std::uint64_t startVersion = 0;
    std::uint64_t widthsVersion = 0;
    std::vector<int> rows;
    for (int attempt = 0; attempt < 3; ++attempt) {
        copy = TableCopy{};
        rows.clear();
        timed([&] {
            copy.whole = savedStructureVersion_ == 0 || table.structureVersion() != savedStructureVersion_;
            copy.rowCount = table.rowCount();
            copy.structureVersion = table.structureVersion();
            startVersion = table.version();
            widthsVersion = table.widthsVersion();
            copy.widths = !copy.whole && widthsVersion != savedWidthsVersion_;
            if (copy.whole || copy.widths) {
                for (int c = 0; c < table.columnCount(); ++c) {
                    copy.columns.push_back({table.columnWidth(c), table.isCheckColumn(c)});
                }
            }
            for (int r = 0; r < copy.rowCount; ++r) {
                if (copy.whole || table.rowVersion(r) > savedVersion_) rows.push_back(r);
            }
        });
        bool reshaped = false;
        for (std::size_t first = 0; first < rows.size() && !reshaped; first += kRowsPerSlice) {
            timed([&] {
                if (table.structureVersion() != copy.structureVersion) {
                    reshaped = true;  // rows or columns changed meanwhile: start again
                    return;
                }
                const std::size_t last = std::min(rows.size(), first + kRowsPerSlice);
                for (std::size_t i = first; i < last; ++i) copy.rows.push_back(copyRow(table, rows[i]));
            });
        }
        if (!reshaped) break;
        if (attempt == 2) {
            fail(HistoryProblem::Other, "the table kept changing its shape during the save");
            return false;
        }
    }
    if (lockHeldMs) *lockHeldMs = longestHold;
    keepJournalled(journalled_, copy.rows);
    WriteFailure failure;
    if (!writeCopy(db_, copy, &failure)) {
        failFromDatabase(failure.code, failure.text);
        return false;
    }
    savedVersion_ = startVersion;
    savedStructureVersion_ = copy.structureVersion;
    savedWidthsVersion_ = widthsVersion;
    fail(HistoryProblem::None, {});
    return true;
}

bool HistoryStore::load(ResultTable& table, int* unreadableRows) {
    HistoryReadReport report;
    const bool loaded = load(table, &report);
    if (unreadableRows) *unreadableRows = report.unreadable();
    return loaded;
}

bool HistoryStore::load(ResultTable& table, HistoryReadReport* report) {
    std::lock_guard guard(mutex_);
    HistoryReadReport ignored;
    HistoryReadReport& out = report ? *report : ignored;
    out = HistoryReadReport{};
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec)) return false;
    if (!open()) return false;
    // Unreadable content is damage (the file is set aside by HistoryFile); a busy or failing
    // disk is not.
    auto damaged = [this](const char* what, int code) {
        fail(isPassingSqliteError(code) ? HistoryProblem::Other : HistoryProblem::NotOurs, what);
        return false;
    };

    // The column list; when it cannot be read, the shape of the table as built for the service
    // stands in for it, provided the file's header row has as many cells.
    ResultTable::Snapshot snapshot;
    bool columnsRead = false;
    {
        Statement columns(db_, "SELECT col, width, check_column FROM columns ORDER BY col");
        int step = columns ? SQLITE_ROW : sqlite3_errcode(db_);
        int expected = 0;
        bool inOrder = true;
        while (columns && (step = columns.step()) == SQLITE_ROW) {
            inOrder = inOrder && sqlite3_column_int(columns.get(), 0) == expected++;
            snapshot.widths.push_back(sqlite3_column_int(columns.get(), 1));
            snapshot.checkColumns.push_back(sqlite3_column_int(columns.get(), 2) != 0);
        }
        if (isPassingSqliteError(step)) return damaged("the column list cannot be read", step);
        columnsRead = step == SQLITE_DONE && inOrder && !snapshot.widths.empty();
    }
    if (!columnsRead) {
        snapshot.widths.clear();
        snapshot.checkColumns.clear();
        for (int c = 0; c < table.columnCount(); ++c) {
            snapshot.widths.push_back(table.columnWidth(c));
            snapshot.checkColumns.push_back(table.isCheckColumn(c));
        }
    }
    const std::size_t columnCount = snapshot.widths.size();
    StoredRows rows = readStoredRows(db_, columnCount);
    if (rows.passingError != 0) return damaged("the rows cannot be read", rows.passingError);
    if (!columnsRead) {
        // Only a header that reads whole and has exactly the built table's columns may stand in.
        std::vector<std::string> texts;
        std::vector<std::optional<Colour>> colours;
        Statement header(db_, "SELECT cells FROM rows WHERE row = 0");
        bool fits = header && header.step() == SQLITE_ROW;
        if (fits) {
            const auto* data = static_cast<const char*>(sqlite3_column_blob(header.get(), 0));
            const std::string_view bytes(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(header.get(), 0)));
            fits = decodeHistoryCells(bytes, 0, texts, colours) && texts.size() == columnCount;
        }
        if (!fits) return damaged("the column list cannot be read", SQLITE_CORRUPT);
    }
    const bool headerStoodIn = !rows.header;
    if (headerStoodIn) {
        // A lost header row: the header of the table as built for the service stands in when it
        // has the file's column count.
        if (static_cast<std::size_t>(table.columnCount()) != columnCount || rows.records.empty()) {
            return damaged("the header row cannot be read", SQLITE_CORRUPT);
        }
        StoredRow header;
        for (std::size_t c = 0; c < columnCount; ++c) {
            header.texts.push_back(table.cellText(0, static_cast<int>(c)));
            header.colours.push_back(table.explicitTextColour(0, static_cast<int>(c)));
        }
        rows.header = std::move(header);
    }
    out.records = static_cast<int>(rows.records.size());
    out.lost = rows.lost;
    out.partial = rows.partial;
    out.stray = rows.stray;
    out.tailLost = rows.tailLost;
    out.incomplete = rows.incomplete() || !columnsRead || headerStoodIn || damagedMark_;

    auto take = [&snapshot](StoredRow& row) {
        snapshot.texts.push_back(std::move(row.texts));
        snapshot.colours.push_back(std::move(row.colours));
        snapshot.checked.push_back(row.checked);
    };
    snapshot.texts.reserve(rows.records.size() + 1);
    take(*rows.header);
    for (StoredRow& row : rows.records) take(row);
    table.restore(std::move(snapshot));
    savedStructureVersion_ = table.structureVersion();
    savedWidthsVersion_ = table.widthsVersion();
    savedVersion_ = table.version();
    return true;
}

bool HistoryStore::journal(int row, std::string_view identifier, std::string_view reference, std::string_view status) {
    JournalEntry entry;
    entry.row = row;
    entry.identifier = identifier;
    entry.reference = reference;
    entry.status = status;
    JournalEntry* const entries[] = {&entry};
    journalAll(entries);
    return entry.committed;
}

bool HistoryStore::journalOne(JournalEntry& entry) {
    sqlite3_stmt* const selectStatement = prepared(journalSelect_, "SELECT cells FROM rows WHERE row = ?");
    if (!selectStatement) return false;
    StatementUse select(selectStatement);
    sqlite3_bind_int(select.get(), 1, entry.row);
    const int found = select.step();
    if (found == SQLITE_DONE) {
        fail(HistoryProblem::Other, "第" + std::to_string(entry.row) + "行尚未保存到历史记录");
        entry.failure = lastError_;
        return true;
    }
    if (found != SQLITE_ROW) return false;
    const auto* data = static_cast<const char*>(sqlite3_column_blob(select.get(), 0));
    const int size = sqlite3_column_bytes(select.get(), 0);
    std::vector<std::string> texts;
    std::vector<std::optional<Colour>> colours;
    const std::string_view blob(data ? data : "", static_cast<std::size_t>(size));
    if (!decodeHistoryCells(blob, 0, texts, colours) || texts.size() <= static_cast<std::size_t>(col::kStatus) ||
        texts[col::kIdentifier] != entry.identifier) {
        fail(HistoryProblem::Other, "历史记录第" + std::to_string(entry.row) + "行与表格不符");
        entry.failure = lastError_;
        return true;
    }
    texts[col::kReference] = std::string(entry.reference);
    texts[col::kStatus] = std::string(entry.status);
    std::string encoded;
    encodeHistoryCells(texts, colours, encoded);
    select.done();

    sqlite3_stmt* const updateStatement = prepared(journalUpdate_, "UPDATE rows SET cells = ? WHERE row = ?");
    if (!updateStatement) return false;
    StatementUse update(updateStatement);
    sqlite3_bind_blob(update.get(), 1, encoded.data(), static_cast<int>(encoded.size()), SQLITE_STATIC);
    sqlite3_bind_int(update.get(), 2, entry.row);
    if (update.step() != SQLITE_DONE) return false;
    entry.committed = true;  // once the transaction commits
    return true;
}

void HistoryStore::journalAll(std::span<JournalEntry* const> entries) {
    std::lock_guard guard(mutex_);
    for (JournalEntry* entry : entries) {
        entry->committed = false;
        entry->failure.clear();
    }
    auto failAll = [&] {
        for (JournalEntry* entry : entries) {
            entry->committed = false;
            entry->failure = lastError_;
        }
    };
    if (!openForWriting()) return failAll();
    // A single entry is one UPDATE, committed by itself when its step ends.
    const bool grouped = entries.size() > 1;
    auto run = [this](sqlite3_stmt*& slot, const char* sql) {
        sqlite3_stmt* const statement = prepared(slot, sql);
        if (!statement) return false;
        StatementUse use(statement);
        return use.step() == SQLITE_DONE;
    };
    bool written = !grouped || run(journalBegin_, "BEGIN IMMEDIATE");
    for (std::size_t i = 0; written && i < entries.size(); ++i) written = journalOne(*entries[i]);
    if (written && grouped) written = run(journalCommit_, "COMMIT");
    if (!written) {
        failFromDatabase(sqlite3_extended_errcode(db_), sqlite3_errmsg(db_));
        if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK;");
        return failAll();
    }
    for (JournalEntry* entry : entries) {
        if (!entry->committed) continue;
        if (entry->reference.empty()) {
            journalled_.erase(entry->row);
        } else {
            journalled_[entry->row] = {std::string(entry->identifier), std::string(entry->reference),
                                       std::string(entry->status)};
        }
    }
}


bool HistoryStore::remove() {
    std::lock_guard guard(mutex_);
    close();
    savedVersion_ = 0;
    savedStructureVersion_ = 0;
    journalled_.clear();
    std::error_code ec;
    bool ok = true;
    for (const char* suffix : {"", "-wal", "-shm"}) {
        auto path = file_;
        path += suffix;
        std::filesystem::remove(path, ec);
        if (ec) ok = false;
    }
    return ok;
}

}  // namespace tarvo
