/*
 * Runs single query jobs against a scripted service and checks what each leaves behind: the row's
 * texts and colours, the done count, the journal, and the requests the service saw. Most tests go
 * through runOne, which builds a one-record table, fills in the batch settings, runs the job on
 * the test's own thread and reads the row back. The context refers to the fixture's settings, stop
 * signal and journal, so a change made to these before a run is seen by that job.
 */
#include "engine/query_job.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "api/api_client.h"
#include "core/table_layout.h"
#include "scripted_service.h"
#include "sim/simulator.h"

using namespace tarvo;

namespace {

// Scripted service behaviour, one identifier per row of the outcome table.
constexpr const char* kConfig = R"({
  "pending_polls": 1,
  "accounts": [ { "user": "shop", "key": "k-1", "credit": 1000 } ],
  "services": [
    { "id": "9",  "name": "Check", "price": 1, "time": "一", "fields": ["型号", "颜色", "结果"] },
    { "id": "77", "name": "Later", "price": 1, "time": "延时", "fields": ["型号"] },
    { "id": "5",  "name": "Plain", "price": 0, "time": "二", "fields": [] } ],
  "scenarios": {
    "100000000000001": { "submit_error": "Your Credits have been finished!" },
    "100000000000002": { "answers": [ { "status": 1 }, { "status": 4 },
        { "status": "2", "code": "型号: iPhone 12<br>颜色：<span style='color:red;'>Red</span><br>结果: <font color=\"#00FF00\">Clean</font>" } ] },
    "100000000000003": { "answers": [ { "status": 2, "code": "No data for this device" } ] },
    "100000000000004": { "answers": [ { "status": 3, "code": "<b>Bad IMEI</b> rejected" } ] },
    "100000000000005": { "answers": [ { "raw": "{\"SUCCESS\":[{\"STATUS\":\"\",\"CODE\":\"已更换的设备\"}]}" } ] },
    "100000000000006": { "answers": [ { "raw": "{\"ERROR\":[{\"MESSAGE\":\"序列号错误\"}]}" } ] },
    "100000000000007": { "answers": [ { "raw": "{\"SUCCESS\":[{}]}" } ] },
    "100000000000008": { "answers": [ { "status": 7 } ] },
    "100000000000009": { "answers": [ { "raw": "{\"SUCCESS\":[{\"STATUS\":\"\"}]}" } ] },
    "100000000000012": { "answers": [ { "status": 2, "code": "结果: <span style=\"color:green\">ON</span> red flag" } ] },
    "100000000000013": { "answers": [ { "status": 2, "code": "Model:\\u0069Phone\\u0020X<br>%41:b" } ] }
  }
})";

class QueryJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(test::startScriptedService(kConfig, simulator_));
        api_ = std::make_unique<ApiClient>(AppSettings{simulator_->baseUrl(), "shop", "k-1", ""});
        // Handed to the job when it is built, so a test can still change the waits before it calls
        // runOne.
        pacing_ = test::quickPacing();
    }

    // A colour stays empty when the cell was given none of its own, which differs from a cell set
    // to the default colour.
    struct Outcome {
        std::string reference, status, result1, result2, result3;
        std::optional<Colour> colour1, colour2, colour3;
        bool counted = false;
    };

    // Runs one job for a one-record table of the given service.
    Outcome runOne(const std::string& identifier, const std::string& serviceId, const std::string& info,
                   const std::string& time, int pollLimit = 5, const std::string& presetReference = "",
                   const std::string& presetStatus = "") {
        // Rebuilding drops the previous record, so one test can call this repeatedly; the
        // simulator's counters go on from call to call.
        rebuildForService(table_, info);
        appendRecord(table_, identifier);
        table_.setCellText(1, col::kReference, presetReference);
        table_.setCellText(1, col::kStatus, presetStatus);
        // The header row is taken off, leaving a total of one.
        progress_.start(table_.rowCount() - 1);
        batch_.resultFieldNames = resultFieldNames(info);
        batch_.pollLimit = pollLimit;
        batch_.pollIntervalSeconds = 0;
        batch_.serviceId = serviceId;
        batch_.serviceTime = time;
        QueryJob job(table_, lock_, progress_, *api_, context_, pacing_);
        job.run(0);
        Outcome out;
        out.reference = table_.cellText(1, col::kReference);
        out.status = table_.cellText(1, col::kStatus);
        // The result fields start at column 5. A service without fields has its whole result
        // there.
        out.result1 = table_.cellText(1, 5);
        out.result2 = table_.cellText(1, 6);
        out.result3 = table_.cellText(1, 7);
        out.colour1 = table_.explicitTextColour(1, 5);
        out.colour2 = table_.explicitTextColour(1, 6);
        out.colour3 = table_.explicitTextColour(1, 7);
        // Compares with exactly 1, so a job that counted its record twice would fail as well.
        out.counted = progress_.done() == 1;
        return out;
    }

    // Stores the reference numbers the jobs journal.
    struct Journal : ReferenceJournal {
        // Accepts each entry but keeps only those with the polling status, which carry a real
        // reference number. The mark written before a submission is accepted without being listed.
        bool journal(int, std::string_view, std::string_view reference, std::string_view status) override {
            if (refuse) return false;
            if (status == status::kPolling) references.emplace_back(reference);
            return true;
        }
        std::string journalFailure() const override { return "磁盘已满（database or disk is full）"; }
        std::vector<std::string> references;
        bool refuse = false;  // like a full disk: nothing can be committed
    };

    std::unique_ptr<sim::Simulator> simulator_;
    std::unique_ptr<ApiClient> api_;
    ResultTable table_;
    TableLock lock_;
    BatchProgress progress_;
    BatchSettings batch_;
    QueryPacing pacing_;
    StopSignal stop_;
    Journal journal_;
    std::vector<std::string> halts_;
    // Declared after the settings, stop signal, journal and halt list it refers to, so that these
    // exist first and are destroyed last.
    BatchContext context_{batch_, stop_, {}, &journal_, [this](const std::string& why) { halts_.push_back(why); }, nullptr};
    std::vector<std::string>& journalled_ = journal_.references;
};

// The field names are separated by CR LF, so this gives three result columns.
const std::string kFields = "型号\r\n颜色\r\n结果";

}  // namespace

TEST_F(QueryJobTest, FinishedRecordCausesNoRequest) {
    // A finished status ends the job before it contacts the service, yet the record still counts
    // so that the batch can reach its total.
    const auto out = runOne("100000000000002", "9", kFields, "一", 5, "123", "完成");
    EXPECT_EQ(simulator_->totalRequests(), 0);
    EXPECT_EQ(out.reference, "123");
    EXPECT_TRUE(out.counted);
}

// No mark in the file, no submission: the record stays untouched and uncounted, and the batch is
// halted with the file's reason.
TEST_F(QueryJobTest, UnwritableMarkSubmitsNothingAndHaltsTheBatch) {
    // The mark is written before the submission, so a failed write stops the job while nothing has
    // been paid for.
    journal_.refuse = true;
    const auto out = runOne("100000000000002", "9", kFields, "一");
    EXPECT_EQ(simulator_->requestCount(sim::Endpoint::Submit), 0);
    EXPECT_EQ(out.reference, "");
    EXPECT_EQ(out.status, "");
    EXPECT_FALSE(out.counted);
    ASSERT_EQ(halts_.size(), 1u);
    EXPECT_NE(halts_[0].find("磁盘已满"), std::string::npos) << halts_[0];
    EXPECT_NE(halts_[0].find("已停止提交"), std::string::npos) << halts_[0];
}

TEST_F(QueryJobTest, RefusedSubmissionShowsItsTextAndCounts) {
    const auto out = runOne("100000000000001", "9", kFields, "一");
    // The service's English text is replaced by the program's own wording. It goes into the
    // reference column, and the status stays empty because no order exists to be polled.
    EXPECT_EQ(out.reference, "余额不足！");
    EXPECT_EQ(out.status, "");
    EXPECT_TRUE(out.counted);
    // No polling entry may be journalled for an order that was never accepted.
    EXPECT_TRUE(journalled_.empty());
}

TEST_F(QueryJobTest, FinishedResultFillsFieldsWithColours) {
    const auto out = runOne("100000000000002", "9", kFields, "一");
    EXPECT_EQ(out.status, "完成");
    EXPECT_FALSE(out.reference.empty());
    // The reference in the journal must be the one in the table, since polling this paid order
    // again depends on it.
    EXPECT_EQ(journalled_, std::vector<std::string>{out.reference});
    EXPECT_EQ(out.result1, "iPhone 12");
    EXPECT_EQ(out.result2, "Red");
    EXPECT_EQ(out.colour2, std::optional<Colour>(kRed));
    // "结果" shows the whole result without tags, coloured by its single colour code.
    EXPECT_EQ(out.result3, "型号:iPhone 12颜色:Red结果:Clean");
    EXPECT_EQ(out.colour3, std::optional<Colour>(0x00FF00));
    EXPECT_EQ(simulator_->submitCount("100000000000002"), 1);
    // The script answers with status 1, then 4, then "2". The first two keep the job polling, so
    // the third poll finishes it; the number may also come as a string.
    EXPECT_EQ(simulator_->pollCount(out.reference), 3);
    EXPECT_TRUE(out.counted);
}

// Each row still ends with a reference. An answer text without a usable status is shown in the
// first field while the status stays at polling, and the service with the delayed time ends as
// waiting for its result.
TEST_F(QueryJobTest, OutcomesWithoutFieldValues) {
    struct Case {
        const char* identifier;
        const char* service;
        const char* time;
        int pollLimit;
        const char* status;
        const char* result1;
        bool counted;
    } cases[] = {
        {"100000000000003", "9", "一", 5, "完成", "No data for this device", true},
        {"100000000000005", "9", "一", 5, "查询中", "已更换的设备", true},
        {"100000000000006", "9", "一", 5, "查询中", "序列号错误", true},
        {"100000000000007", "9", "一", 0, "查询次数超时等稍后再试", "", true},
        {"100000000000007", "9", "一", 3, "查询次数超时等稍后再试", "", true},
        {"100000000000008", "9", "一", 5, "查询中", "", false},
        {"100000000000009", "77", "延时", 5, "等待获取结果", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        const auto out = runOne(c.identifier, c.service, kFields, c.time, c.pollLimit);
        EXPECT_EQ(out.status, c.status);
        EXPECT_EQ(out.result1, c.result1);
        EXPECT_EQ(out.counted, c.counted);
        EXPECT_FALSE(out.reference.empty());
    }
    // Without a usable status the job polls at once, and only up to the limit.
    EXPECT_EQ(simulator_->pollCount(simulator_->referenceIdsFor("100000000000007").back()), 3);
}

TEST_F(QueryJobTest, RejectionShowsTheAnswerWithoutMarkup) {
    const auto out = runOne("100000000000004", "9", kFields, "一");
    EXPECT_EQ(out.status, "拒绝");
    // The tags around "Bad IMEI" are removed but the words stay joined as one text; other text may
    // surround them, hence the search.
    EXPECT_NE(out.result1.find("Bad IMEI rejected"), std::string::npos) << out.result1;
    EXPECT_EQ(out.result1.find('<'), std::string::npos) << out.result1;
}

TEST_F(QueryJobTest, ExistingReferenceIsPolledWithoutSubmitting) {
    const auto out = runOne("100000000000002", "9", kFields, "一", 5, "", "");
    const std::string reference = out.reference;
    // The first run left the row finished, which would end the second job without a request; the
    // polling status makes it a resumed row.
    table_.setCellText(1, col::kStatus, "查询中");
    // Clears the submission made by the first run, so the zero below speaks for the second job
    // alone.
    simulator_->resetCounters();
    progress_.start(1);
    QueryJob(table_, lock_, progress_, *api_, context_, pacing_).run(0);
    EXPECT_EQ(simulator_->requestCount(sim::Endpoint::Submit), 0);
    EXPECT_EQ(table_.cellText(1, col::kReference), reference);
    EXPECT_EQ(table_.cellText(1, col::kStatus), "完成");
}

// Empty poll answers are fetched again after growing waits, not at once: a short outage does
// not use up the poll limit.
TEST_F(QueryJobTest, EmptyPollAnswersArePacedLikeRetries) {
    pacing_.retryBaseMs = 40;
    pacing_.retryMaxMs = 80;
    const auto started = std::chrono::steady_clock::now();
    const auto out = runOne("100000000000009", "9", kFields, "一", 4);
    const auto elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(out.status, "查询次数超时等稍后再试");
    EXPECT_EQ(simulator_->pollCount(out.reference), 4);
    // Four polls have three waits between them: 40 ms, then 80, then 80 again because the doubling
    // is capped, 200 ms together. Only a lower bound is checked, as requests and scheduling add
    // time.
    EXPECT_GE(elapsed, std::chrono::milliseconds(40 + 80 + 80));
}

TEST_F(QueryJobTest, ResultColumnTakesColourWordsAndCodes) {
    // "green" then "red" in the raw text: red wins; no single colour code.
    const auto out = runOne("100000000000012", "5", "", "二");
    // Service 5 has no fields, so the text without its tags lands in the single result column.
    EXPECT_EQ(out.status, "完成");
    EXPECT_EQ(out.result1, "结果:ON red flag");
    EXPECT_EQ(out.colour1, std::optional<Colour>(kRed));
}

// Escapes are decoded in names as well as values: %41 becomes A, so "%41:b" fills the field A with
// b.
TEST_F(QueryJobTest, EscapesInResultsAreDecoded) {
    const auto out = runOne("100000000000013", "9", "Model\r\nA", "一");
    EXPECT_EQ(out.result1, "iPhone X");
    EXPECT_EQ(out.result2, "b");
}

// Bytes of a result that are no UTF-8 show as U+FFFD; they and the other characters the field
// object has to escape come back as themselves, never as the text "\ufffd".
TEST_F(QueryJobTest, InvalidUtf8ShowsAsReplacementCharacters) {
    sim::ScriptedAnswer answer;
    answer.isRaw = true;
    answer.raw = "{\"SUCCESS\":[{\"STATUS\":\"2\",\"CODE\":\"Model: A\xff\xfe" "B<br>Note: x\\u200ey\"}]}";
    sim::Scenario scenario;
    scenario.answers.push_back(answer);
    simulator_->setScenario("100000000000015", scenario);
    const auto out = runOne("100000000000015", "9", "Model\r\nNote", "一");
    EXPECT_EQ(out.status, "完成");
    EXPECT_EQ(out.result1, "A\uFFFD\uFFFDB");
    EXPECT_EQ(out.result2, "x\u200Ey");
}

// A result answer over the cap is not fetched again up to the poll limit: the record ends
// saying so, with its reference kept (a later batch polls it again, nothing is paid twice).
TEST_F(QueryJobTest, ResultAnswerOverTheCapEndsTheRecordWithItsReference) {
    sim::ScriptedAnswer answer;
    answer.isRaw = true;
    // The filler alone is as long as the cap, so the JSON around it pushes the answer over.
    answer.raw = "{\"SUCCESS\":[{\"STATUS\":\"2\",\"CODE\":\"Model: " +
                 std::string(static_cast<std::size_t>(ApiClient::kQueryAnswerBytes), 'x') + "\"}]}";
    sim::Scenario scenario;
    scenario.answers.push_back(answer);
    simulator_->setScenario("100000000000016", scenario);
    const auto out = runOne("100000000000016", "9", "Model", "一", 5);
    EXPECT_EQ(out.status, kResultTooLargeText);
    // Exactly one order exists and the row holds its reference.
    EXPECT_EQ(simulator_->referenceIdsFor("100000000000016"), std::vector<std::string>{out.reference});
    // One poll although five are allowed: the same answer would be too large each time.
    EXPECT_EQ(simulator_->pollCount(out.reference), 1);
    EXPECT_EQ(out.result1, "");
    EXPECT_TRUE(out.counted);
}

TEST_F(QueryJobTest, CursorFollowsEveryTenthRow) {
    rebuildForService(table_, kFields);
    for (int i = 0; i < 20; ++i) appendRecord(table_, "100000000000003");
    progress_.start(20);
    batch_.resultFieldNames = resultFieldNames(kFields);
    batch_.serviceId = "9";
    batch_.cursorFollow = true;
    std::vector<int> moved;
    // This context has no journal and no halt callback, so the job has to manage without either.
    const BatchContext following{batch_, stop_, [&](int row) { moved.push_back(row); }, nullptr, {}, nullptr};
    QueryJob job(table_, lock_, progress_, *api_, following, pacing_);
    for (int i = 0; i < 20; ++i) job.run(i);
    // Index 25 means row 26, past the 20 records; it must neither move the cursor nor raise the
    // done count.
    job.run(25);  // past the last record: nothing happens
    // Table rows are counted, not indexes: jobs 9 and 19 fill rows 10 and 20.
    EXPECT_EQ(moved, (std::vector<int>{10, 20}));
    EXPECT_EQ(table_.cursorRow(), 20);
    EXPECT_EQ(progress_.done(), 20);
}
