// Money safety of a submission: for every way a submission can go wrong, the identifier is sent
// once (unless the request provably never left), the row says what happened, and the credit the
// service took equals the reference numbers it issued.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/api_client.h"
#include "core/table_layout.h"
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
        const BatchContext context{batch_, stop_, {}, nullptr, {}};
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
    const BatchContext context{batch_, stop_, {}, nullptr, {}};
    QueryJob(table, lock_, progress, api, context, pacing_).run(0);
    EXPECT_EQ(table.cellText(1, col::kReference), "");
    EXPECT_EQ(progress.done(), 0);
    EXPECT_EQ(simulator_->submitCount("200000000000010"), 0);
}
