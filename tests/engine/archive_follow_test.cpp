// The results archive follows a service's history: opening the history gives the archive the
// orders it lacks (a killed program commits the history first), and after damage cost the
// history rows, importing their identifiers again brings back their archived orders instead of
// paying for them again, unless the history was cleared on purpose since. Against the simulator,
// whose counters tell what was submitted and charged.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <utility>

#include "api/api_client.h"
#include "archive/result_archive.h"
#include "core/table_layout.h"
#include "engine/archive_history.h"
#include "engine/batch_session.h"
#include "engine/resume_rule.h"
#include "scripted_service.h"
#include "support/eventually.h"
#include "support/sql_exec.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

constexpr const char* kConfig = R"({
  "pending_polls": 1,
  "accounts": [ { "user": "shop", "key": "k-1", "credit": "100" } ],
  "services": [ { "id": "9", "name": "Check", "local_name": "基础查询", "price": "0.5", "time": "一",
                  "fields": ["型号", "颜色"] } ]
})";

const std::vector<std::string> kIds{"100000000000001", "100000000000002", "100000000000003", "100000000000004",
                                    "100000000000005"};

using test::EndWatch;

class ArchiveFollowsHistory : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::startScriptedService(kConfig, simulator_));
        api_ = std::make_unique<ApiClient>(AppSettings{simulator_->baseUrl(), "shop", "k-1", ""});
        // The balance first, as both front ends read it before a batch: the charges below are
        // counted from it.
        ASSERT_EQ(api_->balanceText(), "100");
        service_ = ServiceEntry{"9", "Check", "基础查询", "0.5", "一", "型号\r\n颜色"};
        archive_ = std::make_unique<ResultArchive>(files_.resultArchive());
        session_.setArchive(archive_.get());
        session_.setObserver(&watch_);
        open();
    }

    HistoryOpen open() { return session_.openService(files_, service_, {service_}); }
    std::filesystem::path historyFile() const { return *files_.historyFile("9"); }

    // Appends the identifiers the table lacks, as an import does, then lets the session bring
    // back what the history lost.
    RestoredRecords import(const std::vector<std::string>& ids) {
        const int first = table_.rowCount();
        std::set<std::string> known;
        for (int row = 1; row < table_.rowCount(); ++row) known.insert(table_.cellText(row, col::kIdentifier));
        for (const std::string& id : ids) {
            if (!known.count(id)) appendRecord(table_, id);
        }
        return session_.restoreLostRecords(first);
    }

    void runBatch() {
        std::string message;
        std::optional<BatchSettings> settings = BatchSession::settingsFor({4, 5, 0, false}, service_, &message);
        ASSERT_TRUE(settings);
        ASSERT_TRUE(session_.saveHistory()) << session_.historyFailure();
        watch_.ended = false;
        ASSERT_EQ(session_.start(*api_, *settings, test::quickPacing()), BatchRunner::StartResult::Started);
        ASSERT_TRUE(test::eventually([&] {
            session_.tick();
            return watch_.ended.load();
        }));
        session_.stop();
        ASSERT_TRUE(session_.saveHistory()) << session_.historyFailure();
        ASSERT_TRUE(archive_->flush());
    }

    // The last identifier's order as it is while its result has not come yet: 查询中 without
    // result cells in the table (saved) and in the archive.
    void stillWaitingForTheLast() {
        const int last = row(kIds[4]);
        table_.setCellText(last, col::kStatus, "查询中");
        for (int c = col::kFirstResult; c < table_.columnCount(); ++c) table_.clearCell(last, c);
        ASSERT_TRUE(session_.saveHistory()) << session_.historyFailure();
        ASSERT_TRUE(archive_->flush());
        test::execSql(files_.resultArchive(), ("UPDATE results SET status = '查询中', result = '' WHERE identifier = '" +
                                               kIds[4] + "';")
                                                  .c_str());
    }

    int row(const std::string& id) const {
        for (int r = 1; r < table_.rowCount(); ++r) {
            if (table_.cellText(r, col::kIdentifier) == id) return r;
        }
        return -1;
    }
    // Reference, status and result cells of each identifier's row.
    std::map<std::string, std::vector<std::string>> rows() const {
        std::map<std::string, std::vector<std::string>> cells;
        for (int r = 1; r < table_.rowCount(); ++r) {
            std::vector<std::string>& out = cells[table_.cellText(r, col::kIdentifier)];
            for (int c = col::kReference; c < table_.columnCount(); ++c) out.push_back(table_.cellText(r, c));
        }
        return cells;
    }
    int ordersSpent() const {
        int orders = 0;
        for (const SpentDay& day : archive_->spent(0, "9")) orders += day.orders;
        return orders;
    }
    int ordersCharged() const { return static_cast<int>((100.0 - *simulator_->credit("shop")) / 0.5 + 0.5); }

    test::TempDir home_;
    ProgramFiles files_{home_.path()};
    std::unique_ptr<sim::Simulator> simulator_;
    std::unique_ptr<ApiClient> api_;
    ServiceEntry service_;
    std::unique_ptr<ResultArchive> archive_;
    ResultTable table_;
    TableLock lock_;
    BatchProgress progress_;
    EndWatch watch_;
    BatchSession session_{table_, lock_, progress_};
};

// The archive lost the last commits of a killed program (two finished orders and an unfinished
// one gone, one result missing): the next open of the history puts them back from its rows.
TEST_F(ArchiveFollowsHistory, OpeningTheHistoryCatchesTheArchiveUp) {
    import(kIds);
    runBatch();
    stillWaitingForTheLast();
    ASSERT_EQ(ordersCharged(), 5);
    ASSERT_EQ(ordersSpent(), 5);
    const auto before = rows();
    session_.setArchive(nullptr);
    archive_.reset();
    test::execSql(files_.resultArchive(),
                  "DELETE FROM results WHERE identifier IN ('100000000000001', '100000000000002', '100000000000005');"
                  "UPDATE results SET status = '查询中', result = '' WHERE identifier = '100000000000003';");
    archive_ = std::make_unique<ResultArchive>(files_.resultArchive());
    session_.setArchive(archive_.get());
    ASSERT_EQ(ordersSpent(), 2);

    const HistoryOpen opened = open();
    EXPECT_EQ(opened.archiveCatchUp.orders, 3);
    EXPECT_EQ(opened.archiveCatchUp.results, 3);
    EXPECT_NE(opened.archiveMessage().find("3个订单"), std::string::npos) << opened.archiveMessage();
    EXPECT_EQ(ordersSpent(), ordersCharged());
    for (const std::string& id : kIds) {
        SCOPED_TRACE(id);
        const std::vector<ArchivedResult> found = archive_->find({id});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].reference, before.at(id)[0]);
        EXPECT_EQ(found[0].price.text(), "0.5");
        EXPECT_EQ(found[0].result, archivedResultText(table_, row(id)));
        EXPECT_EQ(found[0].status, id == kIds[4] ? "查询中" : "完成");
    }
    EXPECT_EQ(open().archiveCatchUp.orders, 0);  // nothing missing any more
}

// Damage costs the history two rows (a finished one and one still waiting for its result).
// Importing the input again brings them back from the archive, unless the history was cleared
// on purpose since; what comes back is polled or stays finished, never paid for again.
TEST_F(ArchiveFollowsHistory, RowsLostToDamageComeBackOnImportUnlessClearedSince) {
    enum class After { Nothing, Clear, FreshForget, FreshKeep };
    struct Case {
        const char* name;
        After after;
        int finished, polled;  // rows that come back
        int paid;              // identifiers submitted again
    } cases[] = {
        {"imported again", After::Nothing, 1, 1, 0},
        {"cleared (清空) first", After::Clear, 0, 0, 5},
        {"a fresh start that forgets", After::FreshForget, 0, 0, 5},
        {"a fresh start that keeps the orders", After::FreshKeep, 4, 1, 0},
    };
    import(kIds);
    runBatch();
    stillWaitingForTheLast();
    const auto original = rows();
    // The history and the archive after the batch, closed, kept as they are for every case.
    session_.openService(files_, service_, {service_}, false);
    session_.setArchive(nullptr);
    archive_.reset();
    const std::filesystem::path history = historyFile(), archive = files_.resultArchive();
    const std::filesystem::path keptHistory = home_ / "kept.egd", keptArchive = home_ / "kept.db";
    std::filesystem::copy_file(history, keptHistory);
    std::filesystem::copy_file(archive, keptArchive);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        session_.openService(files_, service_, {service_}, false);
        session_.setArchive(nullptr);
        archive_.reset();
        // Removed first: MinGW's copy_file refuses overwrite_existing ("File exists").
        for (const auto& [kept, live] : {std::pair{keptHistory, history}, std::pair{keptArchive, archive}}) {
            std::filesystem::remove(live);
            std::filesystem::copy_file(kept, live);
        }
        test::execSql(history, "UPDATE rows SET cells = x'ff' WHERE row IN (2, 5);");
        archive_ = std::make_unique<ResultArchive>(archive);
        session_.setArchive(archive_.get());
        simulator_->resetCounters();
        const double credit = *simulator_->credit("shop");
        const int spent = ordersSpent();

        const HistoryOpen opened = open();
        ASSERT_EQ(opened.load.unreadableRows, 2) << opened.load.message(history);
        EXPECT_TRUE(opened.lostRowsMarked);
        EXPECT_FALSE(opened.archiveMessage().empty());
        ASSERT_EQ(row(kIds[1]), -1);
        // tarvo-cli plans a fresh start in a table of its own before the session takes it over:
        // what comes back there is what comes back after the fresh start.
        ResultTable planned;
        rebuildForService(planned, service_.info);
        for (const std::string& id : kIds) appendRecord(planned, id);
        const int comesBackInPlan = session_.restoreLostRecords(planned, 1).total();
        std::filesystem::path aside;
        if (c.after == After::Clear) {
            ASSERT_TRUE(session_.clearHistory());
        } else if (c.after == After::FreshForget) {
            ASSERT_TRUE(session_.startFresh(&aside, FreshStart::ForgetOrders));
        } else if (c.after == After::FreshKeep) {
            ASSERT_TRUE(session_.startFresh(&aside, FreshStart::KeepOrders));
        }

        const RestoredRecords restored = import(kIds);
        EXPECT_EQ(restored.finished, c.finished);
        EXPECT_EQ(restored.polled, c.polled);
        EXPECT_EQ(restored.message().empty(), restored.total() == 0) << restored.message();
        if (c.after == After::FreshKeep) {
            EXPECT_EQ(comesBackInPlan, restored.total());
        }
        if (restored.total() > 0) {
            EXPECT_EQ(rows().at(kIds[1]), original.at(kIds[1]));  // reference, 完成 and both result fields
            EXPECT_EQ(rows().at(kIds[4])[0], original.at(kIds[4])[0]);
            EXPECT_EQ(rows().at(kIds[4])[1], "查询中");
        }
        EXPECT_EQ(BatchSession::plan(table_).submit, c.paid);
        runBatch();
        for (const std::string& id : kIds) EXPECT_EQ(simulator_->submitCount(id), c.paid > 0 ? 1 : 0) << id;
        if (c.polled > 0) {
            EXPECT_GT(simulator_->pollCount(original.at(kIds[4])[0]), 2);  // polled again: 2 in the first batch
            EXPECT_EQ(table_.cellText(row(kIds[4]), col::kStatus), "完成");
        }
        EXPECT_EQ(*simulator_->credit("shop"), credit - 0.5 * c.paid);
        EXPECT_EQ(ordersSpent() - spent, c.paid);
    }
}

// The service confirmed an order with something that is no reference number: the archive counts
// it at the price, and if it comes back into a row, the row says it may be charged and is never
// submitted again.
TEST_F(ArchiveFollowsHistory, AnOrderWithoutAReferenceNumberCountsAndIsNeverSentAgain) {
    BatchLedger ledger;
    ledger.setService("9", "基础查询", *Money::parse("0.5"));
    ledger.setArchive(archive_.get());
    ledger.orderPlaced("100000000000008", "AB-17");
    ASSERT_TRUE(archive_->flush());
    EXPECT_EQ(ledger.orders(), 1);
    const std::vector<ArchivedResult> found = archive_->find({"100000000000008"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].status, "查询中");
    EXPECT_EQ(found[0].price.text(), "0.5");
    EXPECT_EQ(ordersSpent(), 1);

    ASSERT_TRUE(archive_->markHistoryLoss("9"));
    ASSERT_EQ(import({"100000000000008"}).polled, 1);
    EXPECT_EQ(table_.cellText(row("100000000000008"), col::kReference), kSubmitUnknownText);
    EXPECT_EQ(BatchSession::plan(table_).submit, 0);
}

}  // namespace
