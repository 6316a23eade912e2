// HistoryFile: the window's and tarvo-cli's one way to the history file. Files that are not
// ours or hold damaged rows are set aside whole under names that never overwrite an earlier
// set-aside; a file that can't be written is reported, not moved; nothing stored is lost.
#include "core/history_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "core/path_text.h"
#include "core/table_layout.h"
#include "support/sql_exec.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

ResultTable table(int records) {
    ResultTable t;
    rebuildForService(t, "型号");
    for (int i = 1; i <= records; ++i) {
        appendRecord(t, "35679648631730" + std::to_string(i));
        t.setCellText(i, col::kReference, std::to_string(41872300 + i));
        t.setCellText(i, col::kStatus, "完成");
    }
    return t;
}

const std::string kForeign("an older grid file, not a database\x01\x02");

}  // namespace

// The window saves only through HistoryFile::save (rows changed since the last save); a file
// that is not ours is set aside and the whole table goes into a new one, every time with a name
// of its own.
TEST(HistoryFile, ForeignFilesAreSetAsideUnderNamesOfTheirOwn) {
    test::TempDir dir;
    const auto file = dir / "9.egd";
    TableLock lock;
    const ResultTable results = table(3);
    for (const char* aside : {"9.egd.unreadable", "9.egd.unreadable-2"}) {
        SCOPED_TRACE(aside);
        test::writeFileBytes(file, kForeign);
        HistoryFile history(file);
        ResultTable loaded = table(0);
        const HistoryLoad report = history.load(loaded, lock);
        EXPECT_FALSE(report.loaded);
        EXPECT_EQ(report.setAside, dir / aside);
        EXPECT_NE(report.message(file).find(aside), std::string::npos) << report.message(file);
        EXPECT_EQ(loaded.rowCount(), 1);  // the table stays as built

        ASSERT_TRUE(history.save(results, lock)) << history.failure();
        EXPECT_EQ(history.failure(), "");
        EXPECT_TRUE(history.recordReference(2, results.cellText(2, col::kIdentifier), "41879999"));
    }
    // Both foreign files are still there, byte for byte.
    EXPECT_EQ(test::readFileBytes(dir / "9.egd.unreadable"), kForeign);
    EXPECT_EQ(test::readFileBytes(dir / "9.egd.unreadable-2"), kForeign);

    ResultTable reloaded;
    TableLock otherLock;
    ASSERT_TRUE(HistoryFile(file).load(reloaded, otherLock).loaded);
    EXPECT_EQ(reloaded.rowCount(), 4);
    EXPECT_EQ(reloaded.cellText(2, col::kReference), "41879999");  // journalled into the new file
}

// A foreign file that appears while the program runs (no load before) is set aside by the save.
TEST(HistoryFile, SaveSetsAForeignFileAside) {
    test::TempDir dir;
    const auto file = dir / "9.egd";
    TableLock lock;
    test::writeFileBytes(file, kForeign);
    HistoryFile history(file);
    ASSERT_TRUE(history.save(table(2), lock)) << history.failure();
    EXPECT_EQ(test::readFileBytes(dir / "9.egd.unreadable"), kForeign);
}

// One damaged row: the others load, the file is kept whole aside, and the next save writes the
// readable rows into a new file instead of deleting the damaged one's neighbours.
TEST(HistoryFile, DamagedRowsAreCountedAndTheFileKept) {
    test::TempDir dir;
    const auto file = dir / "9.egd";
    TableLock lock;
    {
        HistoryFile history(file);
        ASSERT_TRUE(history.save(table(50), lock));
    }
    test::execSql(file, "UPDATE rows SET cells = x'ff00ff' WHERE row = 7;");

    HistoryFile history(file);
    ResultTable loaded = table(0);
    const HistoryLoad report = history.load(loaded, lock);
    ASSERT_TRUE(report.loaded);
    EXPECT_EQ(report.unreadableRows, 1);
    EXPECT_EQ(report.setAside, dir / "9.egd.unreadable");
    EXPECT_NE(report.message(file).find("1行无法读取"), std::string::npos) << report.message(file);
    EXPECT_EQ(loaded.rowCount(), 50);
    EXPECT_EQ(loaded.cellText(7, col::kReference), "41872308");  // row 7 left out, row 8 follows

    ASSERT_TRUE(history.save(loaded, lock)) << history.failure();
    ResultTable again;
    ASSERT_TRUE(HistoryFile(file).load(again, lock).loaded);
    EXPECT_EQ(again.rowCount(), 50);

    // The set-aside copy still holds all 50 records, the damaged one included.
    ResultTable aside;
    int unreadable = 0;
    ASSERT_TRUE(HistoryStore(dir / "9.egd.unreadable").load(aside, &unreadable));
    EXPECT_EQ(unreadable, 1);
    EXPECT_EQ(aside.rowCount(), 50);
}

// A folder that can't be written: the save fails with a message naming the file and the reason,
// nothing is moved or deleted, and a later save succeeds once the folder is usable.
TEST(HistoryFile, UnwritableFolderIsReportedNotSetAside) {
    test::TempDir dir;
    test::writeFileBytes(dir / "历史记录", "a file where the folder should be");
    const auto file = dir / "历史记录" / "9.egd";
    TableLock lock;
    HistoryFile history(file);
    EXPECT_FALSE(history.save(table(2), lock));
    const std::string failure = history.failure();
    EXPECT_NE(failure.find(pathToUtf8(file)), std::string::npos) << failure;
    EXPECT_NE(failure.find("保存失败"), std::string::npos) << failure;
    EXPECT_EQ(test::readFileBytes(dir / "历史记录"), "a file where the folder should be");

    std::filesystem::remove(dir / "历史记录");
    EXPECT_TRUE(history.save(table(2), lock)) << history.failure();
    EXPECT_EQ(history.failure(), "");
}

// A database of another program is not ours either; a busy file is not set aside.
TEST(HistoryFile, OtherDatabasesAreSetAsideButBusyFilesAreNot) {
    test::TempDir dir;
    const auto file = dir / "9.egd";
    test::execSql(file, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES('keep me');");
    TableLock lock;
    {
        HistoryFile history(file);
        ASSERT_TRUE(history.save(table(1), lock)) << history.failure();
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "9.egd.unreadable"));

    // Another program holds the file's write lock: the save waits, fails and moves nothing.
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open(pathToUtf8(file).c_str(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr), SQLITE_OK);
    HistoryFile history(file);
    EXPECT_FALSE(history.save(table(2), lock));
    EXPECT_NE(history.failure().find("保存失败"), std::string::npos) << history.failure();
    sqlite3_exec(holder, "ROLLBACK;", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    EXPECT_FALSE(std::filesystem::exists(dir / "9.egd.unreadable-2"));
    EXPECT_TRUE(history.save(table(2), lock)) << history.failure();
}
