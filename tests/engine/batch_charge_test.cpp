// What a batch costs: the expected charge is the rows it will submit times the price (never the
// rows it only polls again, finished ones or those left with an outcome); a batch limited to the
// rows the balance pays for submits exactly those; the ledger counts the orders and archives
// every result, and clearing or setting the history aside leaves the archive whole.
#include <gtest/gtest.h>

#include <atomic>

#include "api/api_client.h"
#include "archive/result_archive.h"
#include "core/table_layout.h"
#include "engine/batch_session.h"
#include "scripted_service.h"
#include "support/eventually.h"
#include "support/temp_dir.h"

using namespace tarvo;

namespace {

// The texts a record already holds when the charge is worked out; two empty strings make a new
// row.
struct Row {
    const char* reference;
    const char* status;
};

// Price and total are decimal texts, so the expected sum is compared digit by digit and no
// rounding can hide in it.
struct ChargeCase {
    const char* name;
    const char* price;
    std::vector<Row> rows;
    int submitted;
    const char* total;
};

// googletest finds this overload by argument-dependent lookup and names the case in its messages
// instead of dumping the struct's bytes.
void PrintTo(const ChargeCase& c, std::ostream* os) { *os << c.name; }

class ExpectedChargeTable : public ::testing::TestWithParam<ChargeCase> {};

TEST_P(ExpectedChargeTable, CountsOnlyTheRowsThatWillBeSubmitted) {
    const ChargeCase& c = GetParam();
    ResultTable table;
    rebuildForService(table, "型号");
    // The loop index makes each identifier unique, and appendRecord returns the row to fill, since
    // row 0 is the header.
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
        const int row = appendRecord(table, "35000000000000" + std::to_string(i));
        table.setCellText(row, col::kReference, c.rows[i].reference);
        table.setCellText(row, col::kStatus, c.rows[i].status);
    }
    ServiceEntry service;
    service.credit = c.price;
    const ExpectedCharge charge = BatchSession::expectedCharge(table, servicePrice(service));
    EXPECT_EQ(charge.rows, c.submitted);
    EXPECT_EQ(charge.total.text(), c.total);
    // The charge and the plan must agree on the number of submissions, or the user would be quoted
    // a sum for a different batch than the one that runs.
    EXPECT_EQ(charge.rows, BatchSession::plan(table).submit);
}

// In the 0.125 case five rows give three submissions: the two blank ones and the one refused for
// credit, so 3 x 0.125 = 0.375. The row refused for its IMEI and the doubtful one stay out.
INSTANTIATE_TEST_SUITE_P(
    Batches, ExpectedChargeTable,
    ::testing::Values(
        ChargeCase{"FreeService", "0", {{"", ""}, {"", ""}, {"", ""}}, 3, "0"},
        ChargeCase{"PricedNewRows", "0.5", {{"", ""}, {"", ""}, {"", ""}}, 3, "1.5"},
        ChargeCase{"ThreeDecimalPrice", "0.333", {{"", ""}, {"", ""}, {"", ""}}, 3, "0.999"},
        ChargeCase{"ResumedRowsArePolledNotPaid",
                   "1.2",
                   {{"", ""}, {"41872305", "查询中"}, {"41872306", "完成"}, {"41872307", "查询次数超时等稍后再试"}},
                   1,
                   "1.2"},
        ChargeCase{"RefusedForCreditIsPaidAgainDoubtfulIsNot",
                   "0.125",
                   {{"余额不足！", ""}, {"服务拒绝：Bad IMEI", ""}, {"提交未获确认：可能已扣费，请核对余额或订单后再重新查询", ""},
                    {"", ""}, {"", ""}},
                   3,
                   "0.375"},
        ChargeCase{"FinishedWithoutReference", "2", {{"", "完成"}, {"", ""}}, 1, "2"},
        ChargeCase{"EmptyTable", "25", {}, 0, "0"}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows 1, 3, 5 and 6 can be submitted here, so the first two submissions end at row 3 and the
// first three at row 5. A limit above the four available stops at the last of them, row 6, and a
// limit of zero gives -1.
TEST(ExpectedCharge, FirstSubmissionsSkipRowsThatAreNotSubmitted) {
    ResultTable table;
    rebuildForService(table, "型号");
    for (int i = 0; i < 6; ++i) appendRecord(table, "3500000000000" + std::to_string(i));
    table.setCellText(2, col::kReference, "41872305");  // polled
    table.setCellText(4, col::kStatus, "完成");          // finished
    EXPECT_EQ(BatchSession::lastRowOfFirstSubmissions(table, 0), -1);
    EXPECT_EQ(BatchSession::lastRowOfFirstSubmissions(table, 1), 1);
    EXPECT_EQ(BatchSession::lastRowOfFirstSubmissions(table, 2), 3);
    EXPECT_EQ(BatchSession::lastRowOfFirstSubmissions(table, 3), 5);
    EXPECT_EQ(BatchSession::lastRowOfFirstSubmissions(table, 99), 6);
}

// A credit of 10 at a price of 2.5 pays for exactly four orders. The scenario ending in 4 is
// rejected after its order was placed, while the one ending in 9 is refused at submission.
constexpr const char* kConfig = R"({
  "pending_polls": 1,
  "accounts": [ { "user": "shop", "key": "k-1", "credit": "10" } ],
  "services": [ { "id": "9", "name": "Check", "local_name": "基础查询", "price": "2.5", "time": "一",
                  "fields": ["型号"] } ],
  "scenarios": {
    "100000000000004": { "answers": [ { "status": 3, "code": "<b>Bad IMEI</b> rejected" } ] },
    "100000000000009": { "submit_error": "Device blocked by provider" }
  }
})";

using test::EndWatch;

class BatchSpending : public ::testing::Test {
protected:
    // The simulator has to run first because the client needs its base URL.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::startScriptedService(kConfig, simulator_));
        api_ = std::make_unique<ApiClient>(AppSettings{simulator_->baseUrl(), "shop", "k-1", ""});
        service_ = ServiceEntry{"9", "Check", "基础查询", "2.5", "一", "型号"};
        archive_ = std::make_unique<ResultArchive>(files_.resultArchive());
        session_.setArchive(archive_.get());
        session_.setObserver(&watch_);
        session_.openService(files_, service_, {service_});
    }

    // Runs one batch to its end on the test's thread. The default of -1 sets no limit: the archive
    // test gets all three of its rows handled with it.
    void runBatch(int lastSubmitRow = -1) {
        std::string message;
        std::optional<BatchSettings> settings = BatchSession::settingsFor({4, 5, 0, false}, service_, &message);
        ASSERT_TRUE(settings);
        settings->lastSubmitRow = lastSubmitRow;
        ASSERT_TRUE(session_.saveHistory()) << session_.historyFailure();  // as the front ends do at 开始
        // The watch serves every batch of the fixture, so an end left over from an earlier one
        // would finish the wait below at once.
        watch_.ended = false;
        ASSERT_EQ(session_.start(*api_, *settings, test::quickPacing()), BatchRunner::StartResult::Started);
        // The session is ticked from inside the wait, as a front end's timer would do, until the
        // watch sees the end.
        ASSERT_TRUE(test::eventually([&] {
            session_.tick();
            return watch_.ended.load();
        }));
        session_.stop();
        // Flushed here so that the tests can look up their results as soon as runBatch returns.
        ASSERT_TRUE(archive_->flush());
    }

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
    // Declared last and so destroyed first, while the table, lock, progress, watch and archive it
    // was given still exist.
    BatchSession session_{table_, lock_, progress_};
};

TEST_F(BatchSpending, ALimitedBatchSubmitsOnlyTheRowsTheBalancePaysFor) {
    // The identifier ending in 4 is left out because its scenario rejects the order; these six
    // have no scenario of their own.
    const std::vector<std::string> ids{"100000000000001", "100000000000002", "100000000000003", "100000000000005",
                                       "100000000000006", "100000000000007"};
    for (const auto& id : ids) appendRecord(table_, id);
    const Money balance = *Money::parse(api_->balanceText());
    const ExpectedCharge charge = BatchSession::expectedCharge(table_, servicePrice(service_));
    ASSERT_EQ(charge.total.text(), "15");
    // Six rows cost 6 x 2.5 = 15, but the balance of 10 covers only four of them.
    const int affordable = balance.covers(charge.price, charge.rows);
    ASSERT_EQ(affordable, 4);

    runBatch(BatchSession::lastRowOfFirstSubmissions(table_, affordable));
    for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(simulator_->submitCount(ids[i]), i < 4 ? 1 : 0) << ids[i];
    // Row 5 is the fifth record, the first one past the limit.
    EXPECT_EQ(table_.cellText(5, col::kReference), "");  // left as it was, to run later
    EXPECT_EQ(session_.ledger().orders(), 4);
    EXPECT_EQ(session_.ledger().charged().text(), "10");
    EXPECT_EQ(*Money::parse(api_->balanceText()), Money());
    // Only submitted rows leave a result, so two of the six identifiers find nothing.
    EXPECT_EQ(archive_->find(ids).size(), 4u);
}

TEST_F(BatchSpending, EveryAnswerIsArchivedAndOutlivesClearingAndSettingAside) {
    const std::vector<std::string> ids{"100000000000001", "100000000000004", "100000000000009"};
    for (const auto& id : ids) appendRecord(table_, id);
    runBatch();
    EXPECT_EQ(session_.ledger().orders(), 2);  // the refused submission placed no order

    std::vector<ArchivedResult> found = archive_->find(ids);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].status, "完成");
    EXPECT_EQ(found[0].serviceName, "基础查询");
    // Results come back in the order of the identifiers asked for, so the first belongs to table
    // row 1.
    EXPECT_EQ(found[0].reference, table_.cellText(1, col::kReference));
    EXPECT_EQ(found[0].price.text(), "2.5");
    // Searched for rather than compared, because the archived result may hold more than the first
    // column's text.
    EXPECT_NE(found[0].result.find(table_.cellText(1, col::kFirstResult)), std::string::npos);
    EXPECT_EQ(found[1].status, "拒绝");
    EXPECT_EQ(found[2].status, kArchiveSubmitRefused);
    EXPECT_EQ(found[2].result, "服务拒绝：Device blocked by provider");
    // A refused submission is archived too, but at a price of zero.
    EXPECT_EQ(found[2].price, Money());

    ASSERT_TRUE(session_.saveHistory());
    std::filesystem::path aside;
    ASSERT_TRUE(session_.startFresh(&aside));
    ASSERT_TRUE(session_.clearHistory());
    // A second, read-only archive opened on the same path shows that the results are in the file
    // and not just in the memory of archive_.
    EXPECT_EQ(ResultArchive(files_.resultArchive(), ResultArchive::Mode::ReadOnly).find(ids).size(), 3u);
}

}  // namespace
