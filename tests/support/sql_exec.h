#pragma once
// Runs SQL on an SQLite file behind the program's back: tests use it to damage a history file.
#include <filesystem>

namespace tarvo::test {

// Any failure fails the calling test.
void execSql(const std::filesystem::path& file, const char* sql);

// Overwrites `count` bytes at `offsetInPage` of the middle one of the leaf pages that hold
// `table` (as SQLite's dbstat table lists them) with 0xA5 bytes, as a disk error would. Returns
// the page's number, 0 (and fails the test) when the table has no leaf page.
long long damageMiddleLeafPage(const std::filesystem::path& file, const char* table, int offsetInPage, int count);

}  // namespace tarvo::test
