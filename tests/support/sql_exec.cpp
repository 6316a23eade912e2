#include "support/sql_exec.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/path_text.h"

namespace tarvo::test {

void execSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(pathToUtf8(file).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

long long damageMiddleLeafPage(const std::filesystem::path& file, const char* table, int offsetInPage, int count) {
    sqlite3* db = nullptr;
    std::vector<long long> pages;
    long long pageSize = 0;
    if (sqlite3_open(pathToUtf8(file).c_str(), &db) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        const std::string sql =
            "SELECT pageno FROM dbstat WHERE name = '" + std::string(table) + "' AND pagetype = 'leaf' ORDER BY pageno";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            while (sqlite3_step(stmt) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(stmt, 0));
        }
        sqlite3_finalize(stmt);
        if (sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            pageSize = sqlite3_column_int64(stmt, 0);
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    if (pages.empty() || pageSize == 0) {
        ADD_FAILURE() << "no leaf page of " << table << " in " << file;
        return 0;
    }
    const long long page = pages[pages.size() / 2];
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp((page - 1) * pageSize + offsetInPage);
    const std::string bytes(static_cast<std::size_t>(count), '\xA5');
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    EXPECT_TRUE(out.good()) << "could not damage " << file;
    return page;
}

}  // namespace tarvo::test
