#include "core/history_store.h"
#include "core/path_text.h"
#include "core/program_files.h"

#include <gtest/gtest.h>

#include "support/sql_exec.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

// A table as a service selection builds it, with three records and some results.
ResultTable sampleTable() {
    ResultTable table;
    table.reset();
    while (table.rowCount() > 1) table.deleteRow(table.rowCount() - 1);
    while (table.columnCount() > 1) table.deleteColumn(table.columnCount() - 1);
    for (const char* title : {"ID", "-IMEI/SN-", "单号", "状态", "型号", "颜色"}) table.appendColumn(title);
    table.setCheckColumn(0);
    table.setColumnWidth(0, 25);
    for (int i = 1; i <= 3; ++i) {
        const int row = table.appendRow();
        table.setChecked(row, i != 2);
        table.setCellText(row, 1, std::to_string(row));
        table.setCellText(row, 2, "35679648631731" + std::to_string(i));
    }
    table.setCellText(1, 3, "12345678");
    table.setCellText(1, 4, "完成");
    table.setCellText(1, 5, "iPhone 12 Pro");
    table.setTextColour(1, 6, 0x8000);
    table.setCellText(1, 6, "Pacific Blue");
    table.setCellText(2, 3, "余额不足！");
    table.setColumnWidth(5, 0);
    return table;
}

// The table as another connection reads it from the file.
ResultTable reloaded(const std::filesystem::path& file) {
    ResultTable loaded;
    EXPECT_TRUE(HistoryStore(file).load(loaded));
    return loaded;
}

// 单号 and 状态 of a row as another connection reads them from the file.
std::string committedCells(const std::filesystem::path& file, int row) {
    const ResultTable loaded = reloaded(file);
    return loaded.cellText(row, 3) + "/" + loaded.cellText(row, 4);
}

void expectSameTable(const ResultTable& a, const ResultTable& b) {
    ASSERT_EQ(a.rowCount(), b.rowCount());
    ASSERT_EQ(a.columnCount(), b.columnCount());
    for (int c = 0; c < a.columnCount(); ++c) {
        EXPECT_EQ(a.columnWidth(c), b.columnWidth(c)) << "column " << c;
        EXPECT_EQ(a.isCheckColumn(c), b.isCheckColumn(c)) << "column " << c;
    }
    for (int r = 0; r < a.rowCount(); ++r) {
        EXPECT_EQ(a.isChecked(r), b.isChecked(r)) << "row " << r;
        for (int c = 0; c < a.columnCount(); ++c) {
            EXPECT_EQ(a.cellText(r, c), b.cellText(r, c)) << r << "," << c;
            EXPECT_EQ(a.explicitTextColour(r, c), b.explicitTextColour(r, c)) << r << "," << c;
        }
    }
}

}  // namespace

TEST(HistoryStore, SavedTableComesBackWhole) {
    test::TempDir dir;
    const ResultTable table = sampleTable();
    ASSERT_TRUE(HistoryStore(dir / "9.egd").save(table));

    ResultTable loaded;  // the fresh "请选择服务" table: loading replaces rows, columns and header
    ASSERT_TRUE(HistoryStore(dir / "9.egd").load(loaded));
    expectSameTable(table, loaded);
    EXPECT_EQ(loaded.headerLine(), "ID-IMEI/SN-单号状态型号颜色");
}

TEST(HistoryStore, BatchSaveWritesChangesAndRowCountChanges) {
    test::TempDir dir;
    ResultTable table = sampleTable();
    TableLock lock;
    HistoryStore store(dir / "9.egd");
    ASSERT_TRUE(store.save(table));

    table.setCellText(3, 3, "87654321");
    table.setCellText(3, 4, "查询中");
    table.setTextColour(2, 5, 0xFF);
    table.setChecked(1, false);
    double heldMs = -1;
    ASSERT_TRUE(store.saveChanges(table, lock, &heldMs));
    EXPECT_GE(heldMs, 0.0);
    ResultTable loaded;
    ASSERT_TRUE(HistoryStore(dir / "9.egd").load(loaded));
    expectSameTable(table, loaded);

    // A structural change (a deleted record) makes the next batch save write the table whole.
    table.deleteRow(2);
    ASSERT_TRUE(store.saveChanges(table, lock));
    ResultTable afterDelete;
    ASSERT_TRUE(HistoryStore(dir / "9.egd").load(afterDelete));
    expectSameTable(table, afterDelete);
}

TEST(HistoryStore, ReferenceNumbersAreJournalledAtOnce) {
    test::TempDir dir;
    ResultTable table = sampleTable();
    HistoryStore store(dir / "9.egd");
    ASSERT_TRUE(store.save(table));

    EXPECT_TRUE(store.recordReference(3, "356796486317313", "55501234"));
    EXPECT_FALSE(store.recordReference(3, "another identifier", "1"));  // the row holds someone else
    EXPECT_FALSE(store.recordReference(40, "356796486317313", "1"));    // no such record

    ResultTable loaded;
    ASSERT_TRUE(HistoryStore(dir / "9.egd").load(loaded));
    EXPECT_EQ(loaded.cellText(3, 3), "55501234");
    EXPECT_EQ(loaded.cellText(3, 4), "查询中");
    EXPECT_EQ(loaded.cellText(1, 3), "12345678");
}

// One store journals many records in turn: each call is committed when it returns (another
// connection reads it), a refused call leaves the next one working, and after the file is
// removed and written anew the journal writes to the new file.
TEST(HistoryStore, JournalCommitsEveryCallAndFollowsANewFile) {
    test::TempDir dir;
    HistoryStore store(dir / "9.egd");
    ASSERT_TRUE(store.save(sampleTable()));
    auto committed = [&](int row) {
        const ResultTable loaded = reloaded(dir / "9.egd");
        return loaded.rowCount() > row ? loaded.cellText(row, 3) : std::string("(no row)");
    };
    for (int round = 1; round <= 2; ++round) {
        for (int row = 1; row <= 3; ++row) {
            const std::string reference = std::to_string(round * 100 + row);
            ASSERT_TRUE(store.journal(row, "35679648631731" + std::to_string(row), reference, "查询中"));
            EXPECT_EQ(committed(row), reference);
        }
    }
    EXPECT_FALSE(store.journal(3, "another identifier", "1", ""));
    EXPECT_FALSE(store.journal(40, "356796486317313", "1", ""));
    ASSERT_TRUE(store.journal(2, "356796486317312", "55501234", "完成"));
    EXPECT_EQ(committed(2), "55501234");

    ASSERT_TRUE(store.remove());
    ASSERT_TRUE(store.save(sampleTable()));
    ASSERT_TRUE(store.journal(1, "356796486317311", "77", "完成"));
    EXPECT_EQ(committed(1), "77");
    EXPECT_EQ(committed(2), "余额不足！");
}

// Several records journalled in one transaction: an entry whose row does not match is left out
// alone, but when the write of any entry fails, none of them is committed.
TEST(HistoryStore, JournalAllSharesOneCommitAndFailsWhole) {
    test::TempDir dir;
    HistoryStore store(dir / "9.egd");
    ASSERT_TRUE(store.save(sampleTable()));
    auto entry = [](int row, std::string_view identifier, std::string_view reference) {
        JournalEntry made;
        made.row = row;
        made.identifier = identifier;
        made.reference = reference;
        made.status = "查询中";
        return made;
    };
    JournalEntry first = entry(1, "356796486317311", "501");
    JournalEntry stranger = entry(3, "another identifier", "503");
    JournalEntry second = entry(2, "356796486317312", "502");
    JournalEntry* const entries[] = {&first, &stranger, &second};
    store.journalAll(entries);
    EXPECT_TRUE(first.committed);
    EXPECT_TRUE(second.committed);
    EXPECT_FALSE(stranger.committed);
    EXPECT_EQ(stranger.failure, "历史记录第3行与表格不符");
    EXPECT_EQ(committedCells(dir / "9.egd", 1), "501/查询中");
    EXPECT_EQ(committedCells(dir / "9.egd", 2), "502/查询中");
    EXPECT_EQ(committedCells(dir / "9.egd", 3), "/");

    // The write of row 2 fails (as on a full disk): row 1, written before it in the same
    // transaction, is rolled back with it.
    test::execSql(dir / "9.egd",
                  "CREATE TRIGGER refuse BEFORE UPDATE ON rows WHEN NEW.row = 2 BEGIN SELECT RAISE(ABORT, 'no room'); END;");
    first.reference = "601";
    second.reference = "602";
    JournalEntry* const again[] = {&first, &second};
    store.journalAll(again);
    EXPECT_FALSE(first.committed);
    EXPECT_FALSE(second.committed);
    EXPECT_NE(first.failure.find("no room"), std::string::npos) << first.failure;
    EXPECT_EQ(second.failure, first.failure);
    EXPECT_EQ(committedCells(dir / "9.egd", 1), "501/查询中");
    EXPECT_EQ(committedCells(dir / "9.egd", 2), "502/查询中");
}

// A submission on its way has only its mark in the file (the table's 单号 is still empty): no
// later save may write the empty 单号 over it, whatever made the save touch that row. Once the
// table has a 单号 of its own, the table is the truth again.
TEST(HistoryStore, SavesKeepTheMarkOfASubmissionOnItsWay) {
    const std::string mark = "提交未获确认：可能已扣费";
    struct Case {
        const char* name;
        void (*change)(ResultTable&);
    };
    const Case cases[] = {
        {"column width", [](ResultTable& t) { t.setColumnWidth(5, 140); }},
        {"check mark of the row", [](ResultTable& t) { t.setChecked(3, false); }},
        {"header (whole rewrite)", [](ResultTable& t) { t.setCellText(0, 6, "颜色2"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        ResultTable table = sampleTable();
        TableLock lock;
        HistoryStore store(dir / "9.egd");
        ASSERT_TRUE(store.save(table));
        ASSERT_TRUE(store.journal(3, "356796486317313", mark, ""));

        c.change(table);
        ASSERT_TRUE(store.saveChanges(table, lock));
        ResultTable loaded;
        ASSERT_TRUE(HistoryStore(dir / "9.egd").load(loaded));
        EXPECT_EQ(loaded.cellText(3, 3), mark);
        EXPECT_EQ(loaded.columnWidth(5), table.columnWidth(5));
        EXPECT_EQ(loaded.isChecked(3), table.isChecked(3));
        EXPECT_EQ(loaded.cellText(0, 6), table.cellText(0, 6));
        EXPECT_EQ(loaded.cellText(1, 5), "iPhone 12 Pro");

        // The answer reaches the table and the journal; a later re-query empties the row again,
        // and that is what the file then says.
        table.setCellText(3, 3, "55501234");
        ASSERT_TRUE(store.recordReference(3, "356796486317313", "55501234"));
        ASSERT_TRUE(store.saveChanges(table, lock));
        table.setCellText(3, 3, "");
        table.setCellText(3, 4, "");
        ASSERT_TRUE(store.saveChanges(table, lock));
        ResultTable requeried;
        ASSERT_TRUE(HistoryStore(dir / "9.egd").load(requeried));
        EXPECT_EQ(requeried.cellText(3, 3), "");
    }
}

// A reader never writes: a read-only store loads what a writer committed (also while the writer
// keeps the file open) and refuses to save.
TEST(HistoryStore, ReadOnlyStoreReadsAndNeverWrites) {
    test::TempDir dir;
    ResultTable table = sampleTable();
    HistoryStore writer(dir / "9.egd");
    ASSERT_TRUE(writer.save(table));
    ASSERT_TRUE(writer.recordReference(3, "356796486317313", "55501234"));

    HistoryStore reader(dir / "9.egd", HistoryAccess::ReadOnly);
    ResultTable loaded;
    ASSERT_TRUE(reader.load(loaded)) << reader.lastError();
    EXPECT_EQ(loaded.cellText(3, 3), "55501234");
    EXPECT_FALSE(reader.save(sampleTable()));
    EXPECT_FALSE(reader.journal(3, "356796486317313", "1", ""));

    EXPECT_FALSE(HistoryStore(dir / "missing.egd", HistoryAccess::ReadOnly).load(loaded));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.egd"));
}

TEST(HistoryStore, MissingOrForeignFilesLeaveTheTableAlone) {
    test::TempDir dir;
    ResultTable table = sampleTable();
    EXPECT_FALSE(HistoryStore(dir / "missing.egd").load(table));
    EXPECT_EQ(table.rowCount(), 4);

    const auto foreign = dir / "old.egd";
    test::writeFileBytes(foreign, std::string("an older grid file, not a database\x01\x02"));
    EXPECT_FALSE(HistoryStore(foreign).load(table));
    EXPECT_EQ(table.cellText(1, 5), "iPhone 12 Pro");

    // The store never writes over it (HistoryFile sets such a file aside).
    HistoryStore store(foreign);
    EXPECT_FALSE(store.save(table));
    EXPECT_EQ(store.problem(), HistoryProblem::NotOurs);
    EXPECT_EQ(test::readFileBytes(foreign), std::string("an older grid file, not a database\x01\x02"));
    EXPECT_TRUE(store.remove());
    EXPECT_FALSE(std::filesystem::exists(foreign));
}

TEST(HistoryStore, IdsThatDifferOnlyInCase) {
    struct Case {
        const char* a;
        const char* b;
        bool twins;
    } cases[] = {{"A1", "a1", true},   {"abc", "ABC", true}, {"a1", "a1", false}, {"a1", "a2", false},
                 {"a1", "a1x", false}, {"a-b", "A-B", true},  {"a_b", "a-b", false}, {"", "", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(differOnlyInCase(c.a, c.b), c.twins) << c.a << " " << c.b;
        EXPECT_EQ(differOnlyInCase(c.b, c.a), c.twins) << c.b << " " << c.a;
    }
}

TEST(HistoryStore, OnlySafeServiceIdsBecomeFileNames) {
    struct Case {
        const char* id;
        bool safe;
    } cases[] = {{"9", true},       {"2045", true},    {"svc-A_1.v2", true}, {"", false},
                 {"..", false},     {"a..b", false},   {"../x", false},      {"a/b", false},
                 {"a\\b", false},   {"型号", false},   {"a b", false},       {".", false},
                 {"x\ny", false},   {"C:", false},
                 // Windows device names, any case, with or without an extension.
                 {"CON", false},    {"nul", false},    {"Aux", false},       {"PRN.v2", false},
                 {"com1", false},   {"COM9", false},   {"LPT0", false},      {"lpt5.x.y", false},
                 {"NUL.", false},   {"CONSOLE", true}, {"COM10", true},      {"xCON", true},
                 {"COM", true},     {"LPT", true},     {"A.CON", true},      {"NUL_1", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(isSafeServiceId(c.id), c.safe) << c.id;
        EXPECT_EQ(ProgramFiles("/p").historyFile(c.id).has_value(), c.safe) << c.id;
    }
    EXPECT_EQ(*ProgramFiles("/p").historyFile("10"), pathFromUtf8("/p/历史记录/10.egd"));
}
