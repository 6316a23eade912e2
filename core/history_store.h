#pragma once
// The history file of one service: "历史记录/<SERVICEID>.egd", an SQLite database holding the
// whole results table (column titles, widths, check marks, texts, colours).
//
// Saves are transactions, so a crash never leaves a half-written file. During a batch a save
// copies only the rows changed since the previous save while holding TableLock and writes them
// after releasing it. Reference numbers are also journalled one by one as the service returns
// them, so a killed process never makes the next batch submit (and pay for) an identifier twice.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/reference_journal.h"
#include "core/result_table.h"

struct sqlite3;
struct sqlite3_stmt;

namespace tarvo {

// True for a service id that may become part of a file name: letters, digits, "-", "_" and ".",
// not empty, no "..", at most 128 characters, and no Windows device name.
bool isSafeServiceId(std::string_view serviceId);

// True when Windows keeps the name for a device: CON, PRN, AUX, NUL, COM0-COM9, LPT0-LPT9 in
// any case, alone or before a "." (NUL.txt, con.x.egd).
bool isWindowsDeviceName(std::string_view name);

// True when the two ids differ only in the case of ASCII letters ("A1" and "a1"): on Windows
// they would name the same history file.
bool differOnlyInCase(std::string_view a, std::string_view b);

// How a store opens its file: the one writer (which holds the history's lock, HistoryLock), or a
// reader that needs no write access to the file or its folder (export, labels, a window that
// another program's lock keeps out).
enum class HistoryAccess { Write, ReadOnly };

// SQLite's result code in words for the operator ("磁盘已满" for SQLITE_FULL, …), with SQLite's
// own text after it.
std::string describeSqliteFailure(int code, std::string_view sqliteText);

// Why the last operation failed.
enum class HistoryProblem {
    None,
    NotOurs,  // not an SQLite database, a damaged one, or one of another format: never written to
    Other,    // anything else (busy, read-only, disk full, missing folder): the file stays as it is
};

// What the journal last wrote for a row (HistoryStore keeps it until the table catches up).
struct JournalledCells {
    std::string identifier, reference, status;
};

// One record's 单号 and 状态 for HistoryStore::journalAll(), which fills in the outcome.
struct JournalEntry {
    int row = 0;
    std::string_view identifier, reference, status;
    bool committed = false;
    std::string failure;  // why it was not committed (for the operator)
};

// What a load read from the file.
struct HistoryReadReport {
    int records = 0;       // records loaded (the header row not counted)
    int lost = 0;          // records that could not be read at all
    int partial = 0;       // records loaded with their cells up to 单号 only
    int stray = 0;         // rows the file holds before its header row (kept when they read)
    bool tailLost = false; // damage hid the end of the file: an unknown number of records is lost
    bool incomplete = false;  // the table no longer matches the file row for row (anything above,
                              // or a column list or header row that had to be stood in for)
    // Records the table lacks or holds only in part (at least 1 when the end was lost).
    int unreadable() const { return std::max(lost + partial, tailLost ? 1 : 0); }
};

class HistoryStore : public ReferenceJournal {
public:
    explicit HistoryStore(std::filesystem::path file, HistoryAccess access = HistoryAccess::Write);
    ~HistoryStore() override;
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    const std::filesystem::path& file() const { return file_; }

    // Writes the whole table. The caller makes sure no job writes to the table meanwhile
    // (no batch running, or it holds TableLock). A file that is not ours is left untouched
    // (false, problem() NotOurs); HistoryFile sets such a file aside.
    bool save(const ResultTable& table);

    // Batch-time save: under `lock` copies what changed since the last save (the whole table
    // when its structure changed), then writes outside the lock. Reports how long the lock was held.
    bool saveChanges(const ResultTable& table, TableLock& lock, double* lockHeldMs = nullptr);

    // Replaces the table's rows, columns and header with the file's content. A damaged file is
    // read row by row: every record that still reads is loaded (see core/history_rows.h), and
    // what could not be read is counted in *report. A lost column list or header row is stood in
    // for by the shape of the table as passed in (built for the service), when it fits the file.
    // False (table untouched) when the file is missing or unreadable as a whole.
    bool load(ResultTable& table, HistoryReadReport* report);
    // The same, counting the records that could not be read (in whole or in part) in *unreadableRows.
    bool load(ResultTable& table, int* unreadableRows = nullptr);

    // Journals 单号 and 状态 of the record in `row` (a reference number the service returned,
    // or the mark of a submission on its way), committed before it returns; thread-safe. False
    // (lastError() says why) when it could not be committed.
    //
    // Until the table itself holds a 单号 for that row, later saves write the journalled values
    // instead of the table's empty ones, so a save that rewrites the row (a check mark toggled,
    // a new column) never erases the mark of a submission still on its way.
    bool journal(int row, std::string_view identifier, std::string_view reference, std::string_view status) override;

    // journal() for several records in one transaction, so that they share one commit. An entry
    // whose row does not match is left out with its reason; when the write or the commit fails,
    // none is committed. Each entry says whether it was.
    void journalAll(std::span<JournalEntry* const> entries);

    // Deletes the file (and its journal side files).
    bool remove();

    // Last error text for messages ("" when none), and what kind of failure it was.
    std::string lastError() const;
    HistoryProblem problem() const;

private:
    bool open();
    // open(), for a write: a file found damaged is only ever read (false, NotOurs).
    bool openForWriting();
    bool openReadOnly();
    void close();
    // The statement cached in `slot`, prepared on first use (nullptr when it cannot be).
    sqlite3_stmt* prepared(sqlite3_stmt*& slot, const char* sql);
    bool ensureSchema();
    void fail(HistoryProblem problem, std::string text);
    void failFromDatabase(int code, const std::string& text);
    // Writes one entry inside journalAll()'s transaction. False when the database failed (the
    // whole transaction is lost); an entry that does not match fails alone (its failure set).
    bool journalOne(JournalEntry& entry);


    std::filesystem::path file_;
    HistoryAccess access_;
    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    // journal() runs for every mark and reference number: its statements are prepared once per
    // open file, reset after each use and finalised by close().
    sqlite3_stmt* journalSelect_ = nullptr;
    sqlite3_stmt* journalUpdate_ = nullptr;
    sqlite3_stmt* journalBegin_ = nullptr;
    sqlite3_stmt* journalCommit_ = nullptr;
    std::map<int, JournalledCells> journalled_;  // rows whose table 单号 has not caught up yet
    std::uint64_t savedVersion_ = 0;           // highest row version written by the last save
    std::uint64_t savedStructureVersion_ = 0;  // structure version of the last save (0 = never)
    std::uint64_t savedWidthsVersion_ = 0;     // column widths version of the last save
    std::string lastError_;
    HistoryProblem problem_ = HistoryProblem::None;
    bool damagedMark_ = false;  // our tables, but the format mark cannot be read: read, never written
};

}  // namespace tarvo
