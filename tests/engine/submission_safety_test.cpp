// Money safety of a submission: for every way a submission can go wrong, the identifier is sent
// once (unless the request provably never left), the row says what happened, and the credit the
// service took equals the reference numbers it issued.
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "api/api_client.h"
#include "core/table_layout.h"
#include "engine/batch_session.h"
#include "engine/query_job.h"
#include "scripted_service.h"
#include "sim/simulator.h"
#include "support/eventually.h"

using namespace tarvo;

namespace {

// Price 1, credit 100, and the "already submitted within 1 min" rule of the real service: a
// second submission of an identifier would be refused and the paid order's number lost.
constexpr const char* kConfig = R"({
  "pending_polls": 0,
  "resubmit_window_s": 60,
  "accounts": [ { "user": "shop", "key": "k-1", "credit": 100 } ],
  "services": [ { "id": "9", "name": "Check", "price": 1, "time": "一", "fields": ["型号"] } ],
  "scenarios": {
    "200000000000006": { "submit_body": "" },
    "200000000000007": { "submit_error": "Service 9 is under maintenance" },
    "200000000000008": { "submit_error": "Your Credits have been finished!" }
  }
})";

constexpr int kClientSubmitTimeoutMs = 700;
constexpr int kSlowAcceptMs = 1500;  // the service accepts (and charges) after the client gave up

struct Row {
    std::string reference, status;
};

class SubmissionSafetyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::startScriptedService(kConfig, simulator_));
        settings_.baseUrl = simulator_->baseUrl();
        settings_.user = "shop";
        settings_.key = "k-1";
        settings_.submitTimeoutMs = kClientSubmitTimeoutMs;
        pacing_ = test::quickPacing();
        batch_.resultFieldNames = {"型号"};
        batch_.pollLimit = 5;
        batch_.serviceId = "9";
    }

    Row runOne(const ApiClient& api, const std::string& identifier) {
        ResultTable table;
        rebuildForService(table, "型号");
        appendRecord(table, identifier);
        BatchProgress progress;
        progress.start(1);
        const BatchContext context{batch_, stop_, {}, nullptr, {}, nullptr};
        QueryJob(table, lock_, progress, api, context, pacing_).run(0);
        EXPECT_EQ(progress.done(), 1) << identifier;
        return {table.cellText(1, col::kReference), table.cellText(1, col::kStatus)};
    }

    std::unique_ptr<sim::Simulator> simulator_;
    AppSettings settings_;
    QueryPacing pacing_;
    BatchSettings batch_;
    StopSignal stop_;
    TableLock lock_;
};

}  // namespace

TEST_F(SubmissionSafetyTest, EachFaultKindSubmitsOnceAndChargesOnlyForIssuedReferences) {
    const std::string unknown(kSubmitUnknownText);
    struct Case {
        const char* kind;
        const char* identifier;
        sim::FaultRates faults;
        std::string reference;  // "" = a reference number
        int referencesIssued;
    } cases[] = {
        {"accepted", "200000000000001", {}, "", 1},
        {"slow accept after the client's time-out", "200000000000002", {0, 0, 0, 1, kSlowAcceptMs}, unknown, 1},
        {"connection dropped", "200000000000003", {1, 0, 0, 0, 0}, unknown, 0},
        {"HTTP 500", "200000000000004", {0, 1, 0, 0, 0}, unknown, 0},
        {"HTML instead of JSON", "200000000000005", {0, 0, 1, 0, 0}, unknown, 0},
        {"empty answer", "200000000000006", {}, unknown, 0},
        {"unlisted refusal", "200000000000007", {}, "服务拒绝：Service 9 is under maintenance", 0},
        {"listed refusal", "200000000000008", {}, "余额不足！", 0},
    };
    const ApiClient api(settings_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        simulator_->setFaults(c.faults);
        const Row row = runOne(api, c.identifier);
        simulator_->setFaults({});
        if (c.reference.empty()) {
            EXPECT_EQ(row.status, "完成");
            EXPECT_EQ(simulator_->referenceIdsFor(c.identifier), std::vector<std::string>{row.reference});
        } else {
            EXPECT_EQ(row.reference, c.reference);
            EXPECT_EQ(row.status, "");
        }
        EXPECT_EQ(simulator_->submitCount(c.identifier), 1);
        // The slow service finishes the order after the client stopped waiting.
        EXPECT_TRUE(test::eventually([&] {
            return static_cast<int>(simulator_->referenceIdsFor(c.identifier).size()) == c.referencesIssued;
        })) << simulator_->referenceIdsFor(c.identifier).size();
    }
    const double spent = 100 - simulator_->credit("shop").value_or(0);
    EXPECT_DOUBLE_EQ(spent, static_cast<double>(simulator_->referenceIds().size()));
    EXPECT_DOUBLE_EQ(spent, 2);
}

// A request that never reached the service (connection refused) is tried again, paced and
// bounded, and then ends with a text that says nothing was charged.
TEST_F(SubmissionSafetyTest, UnsentSubmissionIsRetriedWithinABoundThenReported) {
    int closedPort = 0;
    {
        sim::Simulator probe;
        ASSERT_TRUE(probe.start());
        closedPort = probe.port();
    }
    AppSettings unreachable = settings_;
    unreachable.baseUrl = "http://127.0.0.1:" + std::to_string(closedPort);
    const ApiClient api(unreachable);
    EXPECT_EQ(api.submit("200000000000009", "9").kind, SubmitKind::NotSent);
    pacing_.submitAttempts = 3;
    const Row row = runOne(api, "200000000000009");
    EXPECT_EQ(row.reference, kSubmitNotSentText);
    EXPECT_EQ(simulator_->submitCount("200000000000009"), 0);
}

// Stop ends the waits between unsent attempts at once, and the record keeps its state.
TEST_F(SubmissionSafetyTest, StopBeforeAnythingWasSentLeavesTheRecordAlone) {
    stop_.raise();
    ResultTable table;
    rebuildForService(table, "型号");
    appendRecord(table, "200000000000010");
    BatchProgress progress;
    progress.start(1);
    const ApiClient api(settings_);
    const BatchContext context{batch_, stop_, {}, nullptr, {}, nullptr};
    QueryJob(table, lock_, progress, api, context, pacing_).run(0);
    EXPECT_EQ(table.cellText(1, col::kReference), "");
    EXPECT_EQ(progress.done(), 0);
    EXPECT_EQ(simulator_->submitCount("200000000000010"), 0);
}

// Transport faults while polling a paid order (connection dropped, HTTP 500, an HTML page):
// the reference number stays, the identifier is never submitted again, and the record either
// finishes or reaches the poll limit; a later batch then polls it again and finishes it.
TEST_F(SubmissionSafetyTest, FaultsWhilePollingKeepThePaidReference) {
    const std::vector<sim::Fault> faults{sim::Fault::Drop, sim::Fault::Http500, sim::Fault::Garbage};
    struct Case {
        const char* identifier;
        int pollLimit;
        std::string_view status;
    } cases[] = {
        {"200000000000021", 10, status::kDone},
        {"200000000000022", 2, status::kPollLimit},
    };
    const ApiClient api(settings_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier);
        ResultTable table;
        rebuildForService(table, "型号");
        appendRecord(table, c.identifier);
        batch_.pollLimit = c.pollLimit;
        simulator_->resetCounters();
        simulator_->queueFaults(sim::Endpoint::Result, faults);
        for (int batch = 0; batch < 2; ++batch) {
            BatchProgress progress;
            progress.start(1);
            const BatchContext context{batch_, stop_, {}, nullptr, {}};
            QueryJob(table, lock_, progress, api, context, pacing_).run(0);
            EXPECT_EQ(progress.done(), 1);
            EXPECT_EQ(simulator_->referenceIdsFor(c.identifier), std::vector<std::string>{table.cellText(1, col::kReference)});
            if (batch == 0) {
                EXPECT_EQ(table.cellText(1, col::kStatus), c.status);
            }
        }
        EXPECT_EQ(table.cellText(1, col::kStatus), status::kDone);
        EXPECT_FALSE(table.cellText(1, col::kFirstResult).empty());
        EXPECT_EQ(simulator_->submitCount(c.identifier), 1);
        EXPECT_EQ(simulator_->faultCount(sim::Fault::Drop), 1);
        EXPECT_EQ(simulator_->faultCount(sim::Fault::Http500), 1);
        EXPECT_EQ(simulator_->faultCount(sim::Fault::Garbage), 1);
    }
}

// A later batch submits again what provably cost nothing (never sent, refused before an order
// was made) and leaves alone every outcome that may have cost credit. plan() counts the same.
TEST_F(SubmissionSafetyTest, OnlyOutcomesThatProveNoChargeAreSubmittedAgain) {
    int closedPort = 0;
    {
        sim::Simulator probe;
        ASSERT_TRUE(probe.start());
        closedPort = probe.port();
    }
    AppSettings unreachable = settings_;
    unreachable.baseUrl = "http://127.0.0.1:" + std::to_string(closedPort);
    const ApiClient offline(unreachable);
    const ApiClient api(settings_);
    pacing_.submitAttempts = 2;

    struct Case {
        const char* identifier;
        const char* earlier;  // 单号 before the later batch ("" = made by a first batch below)
        bool submittedAgain;
    } cases[] = {
        {"200000000000031", "", true},  // first batch: no connection
        {"200000000000032", "", true},  // first batch: out of credit
        {"200000000000033", "网络ID的值无效！", true},
        {"200000000000034", "无效的用户！", true},
        {"200000000000035", kSubmitUnknownText.data(), false},
        {"200000000000036", "串号错误或已提交", false},
        {"200000000000037", "服务拒绝：Service 9 is under maintenance", false},
        {"200000000000038", "查询出错：unknown failure", false},
    };
    ResultTable table;
    rebuildForService(table, "型号");
    for (const Case& c : cases) {
        const int row = appendRecord(table, c.identifier);
        table.setCellText(row, col::kReference, c.earlier);
    }
    auto runRow = [&](const ApiClient& client, int row) {
        BatchProgress progress;
        progress.start(row);
        const BatchContext context{batch_, stop_, {}, nullptr, {}};
        QueryJob(table, lock_, progress, client, context, pacing_).run(row - 1);
    };
    runRow(offline, 1);
    EXPECT_EQ(table.cellText(1, col::kReference), kSubmitNotSentText);
    simulator_->setCredit("shop", 0);
    runRow(api, 2);
    EXPECT_EQ(table.cellText(2, col::kReference), "余额不足！");
    EXPECT_EQ(simulator_->submitCount("200000000000032"), 1);

    const ResumePlan plan = BatchSession::plan(table);
    EXPECT_EQ(plan.submit, 4);
    EXPECT_EQ(plan.retry, 4);
    EXPECT_EQ(plan.outcome, 4);
    EXPECT_EQ(plan.poll + plan.finished, 0);

    simulator_->setCredit("shop", 10);  // topped up
    simulator_->resetCounters();
    for (int row = 1; row < table.rowCount(); ++row) runRow(api, row);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int row = static_cast<int>(i) + 1;
        SCOPED_TRACE(c.identifier);
        EXPECT_EQ(simulator_->submitCount(c.identifier), c.submittedAgain ? 1 : 0);
        if (c.submittedAgain) {
            EXPECT_EQ(table.cellText(row, col::kStatus), status::kDone);
            EXPECT_EQ(simulator_->referenceIdsFor(c.identifier), std::vector<std::string>{table.cellText(row, col::kReference)});
        } else {
            EXPECT_EQ(table.cellText(row, col::kReference), c.earlier);
        }
    }
    EXPECT_DOUBLE_EQ(10 - simulator_->credit("shop").value_or(0), 4);
}
