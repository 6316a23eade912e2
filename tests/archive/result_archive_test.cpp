// The results archive keeps every order and result: entries complete by service, identifier and
// reference number (a reference the service reuses keeps every identifier), reads find them by
// identifier, the spent report sums orders per day and service, a file of the earlier format is
// brought up in place and one of a later format left alone, a history's orders are caught up by
// set difference, the marks of a history's loss and clearing decide which orders come back, and
// the file keeps what was committed when its process is killed and takes appends from several
// processes.
#include "archive/result_archive.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <sqlite3.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_time.h"
#include "archive/checked_before.h"
#include "core/path_text.h"
#include "core/program_files.h"
#include "support/sql_exec.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

ArchivedResult entry(const std::string& identifier, const std::string& service, const std::string& reference,
                     const std::string& status, std::int64_t time, const char* price = "0.5",
                     const std::string& result = "") {
    ArchivedResult e;
    e.identifier = identifier;
    e.serviceId = service;
    e.reference = reference;
    e.status = status;
    e.time = time;
    e.result = result;
    e.price = *Money::parse(price);
    return e;
}

class ResultArchiveTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return ProgramFiles(dir_.path()).resultArchive(); }
    test::TempDir dir_;
};

// One text value of a query on the file, read behind the archive's back ("" for none).
std::string sqlText(const std::filesystem::path& file, const char* sql) {
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(pathToUtf8(file).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (bytes) text = bytes;
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return text;
}

// The file the first format made: one entry per (service, reference number).
constexpr const char* kFormat1Schema =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;"
    "INSERT INTO meta VALUES('format','tarvo-results-1');"
    "CREATE TABLE results(id INTEGER PRIMARY KEY, identifier TEXT NOT NULL, service TEXT NOT NULL,"
    " ordered INTEGER NOT NULL DEFAULT 0, time INTEGER NOT NULL, reference TEXT NOT NULL DEFAULT '',"
    " status TEXT NOT NULL DEFAULT '', result TEXT NOT NULL DEFAULT '', price INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX results_identifier ON results(identifier, time);"
    "CREATE UNIQUE INDEX results_order ON results(service, reference) WHERE reference <> '';"
    "CREATE TABLE services(service TEXT PRIMARY KEY, name TEXT NOT NULL) WITHOUT ROWID;"
    "PRAGMA journal_mode=WAL;";
// How the first format's program files an order: by service and reference number.
constexpr const char* kFormat1Order =
    "INSERT INTO results(identifier, service, ordered, time, reference, status, price) "
    "VALUES('OLD', '9', 1, 1, '7001', '查询中', 500) ON CONFLICT(service, reference) WHERE reference <> '' DO NOTHING";

// The service gave one reference number to four identifiers: four orders, each with its own
// result and price, whether the result came in the order's commit or in a later one.
TEST_F(ResultArchiveTest, AReusedReferenceKeepsEveryIdentifier) {
    const std::int64_t day = *localDayStart("2026-12-02");
    const std::vector<std::string> ids{"R1", "R2", "R3", "R4"};
    for (const bool oneCommit : {true, false}) {
        SCOPED_TRACE(oneCommit ? "results in the orders' commit" : "results in a later commit");
        std::filesystem::remove_all(dir_.path() / "x");
        const std::filesystem::path archiveFile = dir_.path() / "x" / "结果存档.db";
        {
            ResultArchive archive(archiveFile);
            ASSERT_TRUE(archive.isOpen()) << archive.failure();
            for (const std::string& id : ids) {
                ArchivedResult order = entry(id, "9", "5000", "查询中", day + 60);
                archive.appendOrder(order);
            }
            if (!oneCommit) {
                ASSERT_TRUE(archive.flush());
            }
            for (const std::string& id : ids) {
                archive.appendResult(entry(id, "9", "5000", "完成", day + 120, "0.5", "型号: " + id));
            }
            ASSERT_TRUE(archive.flush());
        }
        const ResultArchive reader(archiveFile, ResultArchive::Mode::ReadOnly);
        const std::vector<ArchivedResult> found = reader.find(ids);
        ASSERT_EQ(found.size(), 4u);
        for (std::size_t i = 0; i < ids.size(); ++i) {
            EXPECT_EQ(found[i].identifier, ids[i]);
            EXPECT_EQ(found[i].status, "完成");
            EXPECT_EQ(found[i].result, "型号: " + ids[i]);
            EXPECT_EQ(found[i].orderedAt, day + 60);
        }
        const std::vector<SpentDay> spent = reader.spent(day, "9");
        ASSERT_EQ(spent.size(), 1u);
        EXPECT_EQ(spent[0].orders, 4);
        EXPECT_EQ(spent[0].credit.text(), "2");
    }
}

// A file of the first format is brought up in place when it is opened for writing: every entry
// stays, a reused reference then gets an entry per identifier, and the first format's program can
// no longer file an order into it (its format mark and its unique key are gone). Before that,
// reads take the old file as it is.
TEST_F(ResultArchiveTest, AFileOfTheFirstFormatIsBroughtUpInPlace) {
    test::execSql(file(), kFormat1Schema);
    std::string rows;
    for (int i = 0; i < 300; ++i) {
        rows += "INSERT INTO results(identifier, service, ordered, time, reference, status, result, price) VALUES('A" +
                std::to_string(i) + "', '9', 100, 200, '" + std::to_string(6000 + i) + "', '完成', 'r" +
                std::to_string(i) + "', 500);";
    }
    rows += "INSERT INTO results(identifier, service, time, status, result) VALUES('A0', '77', 300, '提交被拒', 'x');";
    test::execSql(file(), ("BEGIN;" + rows + "COMMIT;").c_str());
    std::vector<std::string> ids;
    for (int i = 0; i < 300; ++i) ids.push_back("A" + std::to_string(i));

    EXPECT_EQ(ResultArchive(file(), ResultArchive::Mode::ReadOnly).find(ids).size(), 301u);
    EXPECT_EQ(sqlText(file(), "SELECT value FROM meta WHERE key = 'format'"), "tarvo-results-1");
    {
        ResultArchive archive(file());
        ASSERT_TRUE(archive.isOpen()) << archive.failure();
        archive.appendResult(entry("B0", "9", "6000", "完成", 400, "0.5", "second identifier"));
        ASSERT_TRUE(archive.flush());
    }
    const ResultArchive reader(file(), ResultArchive::Mode::ReadOnly);
    const std::vector<ArchivedResult> found = reader.find(ids);
    ASSERT_EQ(found.size(), 301u);
    EXPECT_EQ(found[0].result, "r0");
    EXPECT_EQ(found.back().reference, "6299");
    ASSERT_EQ(reader.find({"B0"}).size(), 1u);
    EXPECT_EQ(reader.find({"A0"})[0].result, "r0");  // not taken over by B0's result
    EXPECT_EQ(reader.spent(0, "9")[0].orders, 301);
    EXPECT_EQ(sqlText(file(), "SELECT value FROM meta WHERE key = 'format'"), "tarvo-results-2");
    EXPECT_EQ(sqlText(file(), "PRAGMA integrity_check"), "ok");

    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open(pathToUtf8(file()).c_str(), &old), SQLITE_OK);
    EXPECT_NE(sqlite3_exec(old, kFormat1Order, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(old);
    EXPECT_EQ(reader.find({"OLD"}).size(), 0u);
}

// A file that a later version wrote is neither written nor read, and says so.
TEST_F(ResultArchiveTest, AFileOfALaterFormatIsLeftAlone) {
    {
        ResultArchive archive(file());
        archive.appendResult(entry("A", "9", "1", "完成", 1));
        ASSERT_TRUE(archive.flush());
    }
    test::execSql(file(), "UPDATE meta SET value = 'tarvo-results-3' WHERE key = 'format'; PRAGMA wal_checkpoint(TRUNCATE);");
    const std::string before = test::readFileBytes(file());
    {
        ResultArchive archive(file());
        EXPECT_FALSE(archive.isOpen());
        EXPECT_NE(archive.failure().find("较新版本"), std::string::npos) << archive.failure();
        archive.appendResult(entry("B", "9", "2", "完成", 2));
        EXPECT_FALSE(archive.flush());
    }
    const ResultArchive reader(file(), ResultArchive::Mode::ReadOnly);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_NE(reader.failure().find("无法读取"), std::string::npos) << reader.failure();
    EXPECT_TRUE(reader.find({"A"}).empty());
    EXPECT_EQ(test::readFileBytes(file()), before);
}

// Catching up with a history adds the orders the archive lacks and completes the unfinished
// ones whose row is finished; what it holds already stays as it is.
TEST_F(ResultArchiveTest, CatchingUpAddsOnlyWhatIsMissing) {
    ResultArchive archive(file());
    archive.appendOrder(entry("HELD", "9", "1", "查询中", 10));
    archive.appendOrder(entry("PENDING", "9", "2", "查询中", 10));
    archive.appendResult(entry("DONE", "9", "3", "完成", 10, "0.5", "archived result"));
    archive.appendOrder(entry("OTHER", "100", "4", "查询中", 10));  // another service
    ASSERT_TRUE(archive.flush());
    const std::vector<ArchivedResult> history{
        entry("HELD", "9", "1", "查询中", 50),
        entry("PENDING", "9", "2", "完成", 50, "0.5", "now finished"),
        entry("DONE", "9", "3", "完成", 50, "0.5", "history text"),
        entry("OTHER", "9", "4", "查询中", 50),
        entry("LOST", "9", "5", "拒绝", 50, "0.5", "refused"),
        entry("LOST", "9", "6", "查询中", 50),
        entry("LOST", "9", "6", "查询中", 50),  // the same order twice
    };
    const ArchiveCatchUp added = archive.catchUp("9", history);
    EXPECT_EQ(added.orders, 3);   // OTHER in 9, LOST 5 and 6
    EXPECT_EQ(added.results, 2);  // PENDING completed, LOST 5 finished
    const std::vector<ArchivedResult> found = archive.find({"PENDING", "DONE", "OTHER", "LOST"});
    ASSERT_EQ(found.size(), 6u);
    EXPECT_EQ(found[0].result, "now finished");
    EXPECT_EQ(found[1].result, "archived result");
    EXPECT_EQ(found[2].serviceId, "100");
    EXPECT_EQ(found[3].serviceId, "9");
    EXPECT_EQ(found[3].orderedAt, 50);
    EXPECT_EQ(archive.spent(0, "9")[0].orders, 6);
    EXPECT_EQ(archive.catchUp("9", history).orders, 0);  // a second time: nothing is missing
}

// Which orders come back after a history's loss: those archived after its last clear and up to
// its last loss, the latest one of each identifier; none when a clear came after the loss.
TEST_F(ResultArchiveTest, LostOrdersLieBetweenTheLastClearAndTheLastLoss) {
    struct Step {
        char action;  // 'o': an order of `id` (reference = the step's number); 'c': clear; 'l': loss
        const char* id;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::map<std::string, std::string> back;  // identifier → reference that comes back
    } cases[] = {
        {"no loss", {{'o', "A"}, {'c', ""}}, {}},
        {"a loss", {{'o', "A"}, {'o', "B"}, {'l', ""}, {'o', "C"}}, {{"A", "0"}, {"B", "1"}}},
        {"cleared before the loss", {{'o', "A"}, {'c', ""}, {'o', "B"}, {'l', ""}}, {{"B", "2"}}},
        {"cleared after the loss", {{'o', "A"}, {'l', ""}, {'c', ""}}, {}},
        {"paid twice: the latest", {{'o', "A"}, {'o', "A"}, {'l', ""}}, {{"A", "1"}}},
        {"a later loss", {{'o', "A"}, {'l', ""}, {'c', ""}, {'o', "B"}, {'l', ""}}, {{"B", "3"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path archiveFile = dir_.path() / c.name / "结果存档.db";
        ResultArchive archive(archiveFile);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.action == 'o') {
                archive.appendOrder(entry(step.id, "9", std::to_string(i), "查询中", 10));
                archive.appendOrder(entry(step.id, "100", std::to_string(i), "查询中", 10));  // another service
            }
            if (step.action == 'c') {
                ASSERT_TRUE(archive.markHistoryCleared("9"));
            } else if (step.action == 'l') {
                ASSERT_TRUE(archive.markHistoryLoss("9"));
            }
        }
        ASSERT_TRUE(archive.flush());
        std::map<std::string, std::string> back;
        for (const auto& [id, order] : archive.lostOrders("9", {"A", "B", "C", "D"})) back[id] = order.reference;
        EXPECT_EQ(back, c.back);
        EXPECT_TRUE(archive.lostOrders("100", {"A", "B", "C"}).empty());
    }
}

TEST_F(ResultArchiveTest, AnOrderIsCompletedByItsResultAndFoundByIdentifier) {
    const std::int64_t day = *localDayStart("2026-12-01");
    {
        ResultArchive archive(file());
        ASSERT_TRUE(archive.isOpen()) << archive.failure();
        archive.nameService("9", "苹果基础信息查询");
        ArchivedResult order = entry("A1", "9", "1001", "查询中", day + 60);
        order.orderedAt = day + 60;
        archive.appendOrder(order);
        archive.appendResult(entry("A1", "9", "1001", "完成", day + 120, "0.5", "型号: iPhone 12"));
        archive.appendResult(entry("A1", "77", "", kArchiveSubmitRefused, day + 180, "0", "串号错误或已提交"));
        archive.appendResult(entry("B2", "9", "1002", "拒绝", day + 240));
        ASSERT_TRUE(archive.flush());
    }
    const ResultArchive reader(file(), ResultArchive::Mode::ReadOnly);
    const std::vector<ArchivedResult> found = reader.find({"B2", "A1", "C3"});
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].identifier, "B2");
    EXPECT_EQ(found[1].reference, "1001");  // one entry for the order and its result
    EXPECT_EQ(found[1].status, "完成");
    EXPECT_EQ(found[1].result, "型号: iPhone 12");
    EXPECT_EQ(found[1].orderedAt, day + 60);
    EXPECT_EQ(found[1].serviceName, "苹果基础信息查询");
    EXPECT_EQ(found[1].price.text(), "0.5");
    EXPECT_EQ(found[2].status, kArchiveSubmitRefused);
    EXPECT_EQ(found[2].serviceName, "");  // never named: readers show the id

    const auto latest = reader.latestFinished({"A1", "B2", "C3"});
    ASSERT_EQ(latest.size(), 2u);
    EXPECT_EQ(latest.at("A1").serviceId, "9");  // the refusal at submit is no finished result
    EXPECT_EQ(checkedBeforeText(latest.at("A1")), "已于 2026-12-01 00:02 在 苹果基础信息查询 查询过");
    EXPECT_TRUE(reader.latestFinished({"A1"}, "77").empty());
}

TEST_F(ResultArchiveTest, SpentSumsOrdersPerDayAndService) {
    const std::int64_t first = *localDayStart("2026-11-30");
    const std::int64_t second = *localDayStart("2026-12-01");
    {
        ResultArchive archive(file());
        archive.nameService("9", "基础");
        archive.appendResult(entry("A", "9", "1", "完成", first + 10, "0.5"));
        archive.appendResult(entry("B", "9", "2", "完成", second + 10, "0.5"));
        archive.appendResult(entry("C", "9", "3", "拒绝", second + 20, "0.5"));
        archive.appendResult(entry("D", "100", "4", "完成", second + 30, "1.2"));
        archive.appendResult(entry("E", "100", "", kArchiveSubmitRefused, second + 40, "0"));  // no order
        archive.appendResult(entry("F", "9", "5", "完成", first - 10, "0.5"));                 // before --since
        ASSERT_TRUE(archive.flush());
    }
    const ResultArchive reader(file(), ResultArchive::Mode::ReadOnly);
    const std::vector<SpentDay> all = reader.spent(first, "");
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].day, "2026-11-30");
    EXPECT_EQ(all[0].orders, 1);
    EXPECT_EQ(all[1].day, "2026-12-01");
    EXPECT_EQ(all[1].serviceId, "100");
    EXPECT_EQ(all[1].credit.text(), "1.2");
    EXPECT_EQ(all[2].serviceId, "9");
    EXPECT_EQ(all[2].serviceName, "基础");
    EXPECT_EQ(all[2].orders, 2);
    EXPECT_EQ(all[2].credit.text(), "1");
    EXPECT_EQ(reader.spent(second, "100").size(), 1u);
}

TEST_F(ResultArchiveTest, CheckedWithinCountsOnlyTheServiceAndTheDays) {
    const std::int64_t now = *localDayStart("2026-12-10");
    {
        ResultArchive archive(file());
        archive.appendResult(entry("RECENT", "9", "1", "完成", now - 2 * 86400));
        archive.appendResult(entry("OLD", "9", "2", "完成", now - 40 * 86400));
        archive.appendResult(entry("OTHER", "100", "3", "完成", now - 86400));
        archive.appendResult(entry("PENDING", "9", "4", "查询中", now - 86400));
        ASSERT_TRUE(archive.flush());
    }
    const ResultArchive reader(file(), ResultArchive::Mode::ReadOnly);
    const std::vector<std::string> ids{"RECENT", "OLD", "OTHER", "PENDING", "NEW"};
    EXPECT_EQ(checkedWithin(reader, ids, "9", 7, now), (std::set<std::string>{"RECENT"}));
    EXPECT_EQ(checkedWithin(reader, ids, "9", 60, now), (std::set<std::string>{"RECENT", "OLD"}));
    EXPECT_TRUE(checkedWithin(reader, ids, "9", -1, now).empty());
}

TEST_F(ResultArchiveTest, AFileOfAnotherKindIsLeftAsItIs) {
    test::writeFileBytes(file(), "not a database at all, but someone's notes");
    ResultArchive archive(file());
    EXPECT_FALSE(archive.isOpen());
    EXPECT_NE(archive.failure().find("结果存档"), std::string::npos);
    archive.appendResult(entry("A", "9", "1", "完成", 1));
    EXPECT_FALSE(archive.flush());
    EXPECT_EQ(test::readFileBytes(file()), "not a database at all, but someone's notes");
    EXPECT_TRUE(ResultArchive(dir_ / "missing.db", ResultArchive::Mode::ReadOnly).find({"A"}).empty());
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing.db"));
}

// Real processes: two append at once (different services), a third is killed right after its
// commit. Every committed entry is there and the file is sound.
TEST_F(ResultArchiveTest, SeveralProcessesAppendAndAKilledOneKeepsItsCommits) {
#ifdef _WIN32
    GTEST_SKIP() << "Linux only: the appending processes are forked children (SQLite's file locks are "
                    "the same code on Windows; the one-process cases above run there)";
#else
    auto appender = [&](const std::string& service, int count, bool killSelf) {
        const pid_t pid = ::fork();
        if (pid != 0) return pid;
        {
            ResultArchive archive(file());
            for (int i = 0; i < count; ++i) {
                archive.appendResult(entry(service + "-" + std::to_string(i), service, std::to_string(i), "完成", 100 + i));
                if (i % 50 == 0) archive.flush();
            }
            const bool ok = archive.flush();
            if (killSelf) ::kill(::getpid(), SIGKILL);
            ::_exit(ok ? 0 : 1);
        }
    };
    const pid_t a = appender("9", 400, false);
    const pid_t b = appender("100", 400, false);
    const pid_t c = appender("77", 300, true);
    int status = 0;
    ::waitpid(a, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::waitpid(b, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::waitpid(c, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));

    const ResultArchive reader(file(), ResultArchive::Mode::ReadOnly);
    std::vector<std::string> ids;
    for (const char* service : {"9", "100"}) {
        for (int i = 0; i < 400; ++i) ids.push_back(std::string(service) + "-" + std::to_string(i));
    }
    for (int i = 0; i < 300; ++i) ids.push_back("77-" + std::to_string(i));
    EXPECT_EQ(reader.find(ids).size(), 1100u);
    EXPECT_EQ(reader.spent(0, "").size(), 3u);
#endif
}

}  // namespace
