// HistoryFile: the window's and tarvo-cli's one way to the history file. Files that are not
// ours or hold damaged rows are set aside whole under names that never overwrite an earlier
// set-aside; a file that can't be written is reported, not moved; nothing stored is lost.
#include "core/history_file.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/history_blob.h"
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

namespace {

// 300 finished records with a result each, saved and closed.
ResultTable finishedRecords(int records) {
    ResultTable t = table(records);
    for (int i = 1; i <= records; ++i) t.setCellText(i, col::kFirstResult, "iPhone 12 Pro Max 256GB 海蓝色 保修至2027-01-0" + std::to_string(i % 10));
    return t;
}

std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

}  // namespace

// A damaged file is salvaged: every record that still reads is loaded with its reference number
// (so it is polled, never paid for again), the damaged file is set aside byte for byte, the kept
// records are in a new file at once, and the counts of kept and lost rows reach the operator.
TEST(HistoryFile, DamagedFilesAreSalvagedRowByRow) {
    constexpr int kRecords = 300;
    std::string strayBlob;
    encodeHistoryCells({"", "0", "356796486399999", "41879999", "查询中", ""}, {}, strayBlob);
    const std::string strayReadable = "INSERT INTO rows VALUES(-1, 1, x'" + hexOf(strayBlob) + "');";
    struct Case {
        const char* name;
        int damageAt;     // offset inside the middle leaf page of "rows"; -1: run `sql` instead;
                          // -2: damage the start of the leaf page of the table named in `sql`
        std::string sql;
        int keptAtLeast;  // records loaded
        int lost;         // exact count of records lost, -1: as many as the damage took
    } cases[] = {
        {"64 bytes over a leaf page's header", 0, "", kRecords - 60, -1},
        {"64 bytes over the cells inside a leaf page", 2000, "", kRecords - 10, -1},
        {"an unreadable stray row before the header", -1, "INSERT INTO rows VALUES(-1, 0, x'ff');", kRecords, 1},
        {"a readable stray row before the header", -1, strayReadable, kRecords + 1, 0},
        {"the header row gone", -1, "DELETE FROM rows WHERE row = 0;", kRecords, 0},
        {"the column list gone", -1, "DELETE FROM columns;", kRecords, 0},
        {"64 bytes over the format mark's page", -2, "meta", kRecords, 0},
    };
    const ResultTable original = finishedRecords(kRecords);
    std::map<std::string, std::string> references{{"356796486399999", "41879999"}};
    for (int r = 1; r <= kRecords; ++r) references[original.cellText(r, col::kIdentifier)] = original.cellText(r, col::kReference);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto file = dir / "9.egd";
        TableLock lock;
        {
            HistoryFile history(file);
            ASSERT_TRUE(history.save(original, lock)) << history.failure();
        }
        if (c.damageAt >= 0) ASSERT_GT(test::damageMiddleLeafPage(file, "rows", c.damageAt, 64), 0);
        else if (c.damageAt == -2) ASSERT_GT(test::damageMiddleLeafPage(file, c.sql.c_str(), 0, 64), 0);
        else test::execSql(file, c.sql.c_str());
        const std::string damagedBytes = test::readFileBytes(file);

        HistoryFile history(file);
        ResultTable loaded = table(0);
        const HistoryLoad report = history.load(loaded, lock);
        ASSERT_TRUE(report.loaded) << report.message(file);
        EXPECT_EQ(report.keptRows, loaded.rowCount() - 1);
        EXPECT_GE(report.keptRows, c.keptAtLeast);
        if (c.lost >= 0) {
            EXPECT_EQ(report.unreadableRows, c.lost);
        } else {
            EXPECT_GT(report.unreadableRows + report.partialRows, 0);
        }
        if (!report.tailLost) {
            EXPECT_EQ(report.keptRows + report.unreadableRows, kRecords + (c.sql.find("VALUES(-1") != std::string::npos ? 1 : 0));
        }
        EXPECT_EQ(loaded.headerLine(), original.headerLine());
        // Every kept record is its identifier's own, reference number included (but for the
        // one or two whose stored text the damage itself overwrote: nothing can tell them).
        int garbled = 0;
        for (int r = 1; r < loaded.rowCount(); ++r) {
            const auto known = references.find(loaded.cellText(r, col::kIdentifier));
            if (known == references.end() || known->second != loaded.cellText(r, col::kReference)) ++garbled;
        }
        EXPECT_LE(garbled, c.damageAt >= 0 ? 2 : 0);
        if (report.unreadableRows > 0 || report.partialRows > 0) {
            const std::string message = report.message(file);
            EXPECT_NE(message.find(std::to_string(report.keptRows) + "行已救回"), std::string::npos) << message;
            EXPECT_NE(message.find(std::to_string(report.unreadableRows) + "行无法读取"), std::string::npos) << message;
        }
        // The damaged file is kept as it was; the new file holds the kept records, cleanly.
        EXPECT_EQ(report.setAside, dir / "9.egd.unreadable");
        EXPECT_TRUE(test::readFileBytes(dir / "9.egd.unreadable") == damagedBytes) << "the set-aside file was changed";
        EXPECT_TRUE(report.salvaged) << report.message(file);
        ResultTable reread = table(0);
        TableLock otherLock;
        const HistoryLoad again = HistoryFile(file).load(reread, otherLock);
        EXPECT_TRUE(again.loaded);
        EXPECT_TRUE(again.setAside.empty());
        EXPECT_EQ(again.unreadableRows, 0);
        EXPECT_EQ(reread.rowCount(), loaded.rowCount());
    }
}

namespace {

// 单号 and 状态 of `row` as another connection reads them from the file.
std::string committedCells(sqlite3* reader, int row) {
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(reader, "SELECT cells FROM rows WHERE row = ?", -1, &select, nullptr);
    sqlite3_bind_int(select, 1, row);
    std::string cells = "(no row)";
    if (sqlite3_step(select) == SQLITE_ROW) {
        std::vector<std::string> texts;
        std::vector<std::optional<Colour>> colours;
        const auto* data = static_cast<const char*>(sqlite3_column_blob(select, 0));
        decodeHistoryCells(std::string_view(data, static_cast<std::size_t>(sqlite3_column_bytes(select, 0))), 0,
                           texts, colours);
        cells = texts.size() > col::kStatus ? texts[col::kReference] + "/" + texts[col::kStatus] : "(short row)";
    }
    sqlite3_finalize(select);
    return cells;
}

}  // namespace

// Workers journal at the same time and their entries share commits, but each call returns only
// once its own entry is in the file, which another connection then reads.
TEST(HistoryFile, ConcurrentJournalCallsReturnOnlyOnceCommitted) {
    test::TempDir dir;
    const auto file = dir / "9.egd";
    constexpr int kWorkers = 12;
    constexpr int kRounds = 40;
    TableLock lock;
    const ResultTable results = table(kWorkers);
    HistoryFile history(file);
    ASSERT_TRUE(history.save(results, lock)) << history.failure();

    std::atomic<int> unseen{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> workers;
    for (int w = 1; w <= kWorkers; ++w) {
        workers.emplace_back([&, row = w] {
            sqlite3* reader = nullptr;
            sqlite3_open_v2(pathToUtf8(file).c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
            const std::string identifier = results.cellText(row, col::kIdentifier);
            for (int round = 0; round < kRounds; ++round) {
                const std::string reference = std::to_string(row * 1000 + round);
                if (!history.journal(row, identifier, reference, "查询中")) ++refused;
                if (committedCells(reader, row) != reference + "/查询中") ++unseen;
            }
            sqlite3_close(reader);
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(refused.load(), 0) << history.journalFailure();
    EXPECT_EQ(unseen.load(), 0);
    // A row the file does not hold is refused with its reason, and the others still go in.
    EXPECT_FALSE(history.journal(kWorkers + 5, "35679648631730", "1", "查询中"));
    EXPECT_EQ(history.journalFailure(), "第" + std::to_string(kWorkers + 5) + "行尚未保存到历史记录");
    EXPECT_TRUE(history.journal(1, results.cellText(1, col::kIdentifier), "77", "完成"));
}

// An entry journalled "soon" goes with the next commit anyone makes; when nobody makes one, the
// caller's wait (or the end of the pending entry) commits it.
TEST(HistoryFile, ReferencesJournalledSoonAreCommittedByTheNextCommitOrTheWait) {
    test::TempDir dir;
    const auto file = dir / "9.egd";
    TableLock lock;
    const ResultTable results = table(3);
    HistoryFile history(file);
    ASSERT_TRUE(history.save(results, lock)) << history.failure();
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open_v2(pathToUtf8(file).c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    auto id = [&](int row) { return results.cellText(row, col::kIdentifier); };

    auto carried = history.recordReferenceSoon(1, id(1), "501");
    EXPECT_EQ(committedCells(reader, 1), "41872301/完成");  // not yet: nobody committed
    ASSERT_TRUE(history.journal(2, id(2), "502", "查询中"));
    EXPECT_EQ(committedCells(reader, 1), "501/查询中");  // went with row 2's commit
    EXPECT_TRUE(carried->wait());

    auto waited = history.recordReferenceSoon(2, id(2), "602");
    EXPECT_TRUE(waited->wait());
    EXPECT_EQ(committedCells(reader, 2), "602/查询中");

    history.recordReferenceSoon(3, id(3), "603").reset();  // dropped without a wait
    EXPECT_EQ(committedCells(reader, 3), "603/查询中");
    EXPECT_FALSE(history.recordReferenceSoon(3, "another identifier", "1")->wait());
    sqlite3_close(reader);
}
