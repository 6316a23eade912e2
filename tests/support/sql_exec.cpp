#include "support/sql_exec.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/path_text.h"

namespace tarvo::test {

void execSql(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(pathToUtf8(file).c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

}  // namespace tarvo::test
