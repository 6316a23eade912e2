// The results archive keeps every order and result: entries complete by reference number, reads
// find them by identifier, the spent report sums orders per day and service, and the file keeps
// what was committed when its process is killed and takes appends from several processes.
#include "archive/result_archive.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "archive/archive_time.h"
#include "archive/checked_before.h"
#include "core/program_files.h"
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
