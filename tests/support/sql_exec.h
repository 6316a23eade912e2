#pragma once
// Runs SQL on an SQLite file behind the program's back: tests use it to damage a history file.
#include <filesystem>

namespace tarvo::test {

// Any failure fails the calling test.
void execSql(const std::filesystem::path& file, const char* sql);

}  // namespace tarvo::test
