#pragma once
// Reads the rows of a history database row by row, so that damage in one part of the file
// costs only the rows stored there. A scan that runs into a damaged page starts again just past
// the last row it read and keeps stepping forward one row number at a time until it finds
// readable rows again; rows whose stored bytes no longer decode are kept when at least their
// first cells up to 单号 still read (the rest of such a row is left empty), otherwise counted as
// lost. Record rows are numbered 1, 2, … without gaps, so every missing number is a lost row.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result_table.h"

struct sqlite3;

namespace tarvo {

struct StoredRow {
    std::int64_t number = 0;  // the row number in the file
    bool checked = false;
    std::vector<std::string> texts;
    std::vector<std::optional<Colour>> colours;
    bool partial = false;  // only the cells up to 单号 could be read; 状态 and the results are empty
};

struct StoredRows {
    std::optional<StoredRow> header;  // row 0 (nullopt when it does not read whole)
    std::vector<StoredRow> records;   // rows numbered below 0 (stray rows) first, then 1, 2, …
    int lost = 0;                     // record rows that gave nothing (damaged page, undecodable bytes)
    int partial = 0;                  // records kept with their first cells only
    int stray = 0;                    // rows numbered below 0: not written by this program
    bool tailLost = false;            // the end of the file could not be reached: more rows may be lost
    bool damaged = false;             // SQLite reported damage while reading
    int passingError = 0;             // an SQLite error that says nothing about the content (busy,
                                      // I/O, out of memory): nothing may be concluded; 0 = none

    // True when what was read differs from what the file holds, row for row.
    bool incomplete() const { return lost > 0 || partial > 0 || stray > 0 || tailLost || damaged || !header; }
};

// Reads every row of the table "rows" that still reads, each padded or cut to columnCount cells.
StoredRows readStoredRows(sqlite3* db, std::size_t columnCount);

// SQLite result codes that say nothing about the file's content (busy, locked, I/O, memory,
// cannot open, read-only).
bool isPassingSqliteError(int code);

}  // namespace tarvo
