#pragma once
// The task a worker runs for one record: submit the identifier unless the record already has
// a reference number, poll for the result at the batch's interval, spread the final result
// over the record's columns with colours, and count the record as finished.
//
// Every table access happens under TableLock, taken for one group of accesses and never held
// across a request or a pause.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/api_client.h"
#include "core/result_table.h"
#include "engine/batch_context.h"
#include "engine/result_spread.h"

namespace tarvo {

// Pacing of a job: a submission that provably never reached the service (no connection) is
// tried again after retryBaseMs, doubled each time up to retryMaxMs, for at most submitAttempts
// submissions; poll answers that are empty or carry no status are fetched again after the same
// growing waits. Each result field written costs a pause of fieldPauseMs, which spaces one
// record's table updates.
struct QueryPacing {
    int submitAttempts = 6;
    int retryBaseMs = 500;
    int retryMaxMs = 8000;
    int fieldPauseMs = 5;
};

// Texts written to "单号" when a submission gives no reference number.
// The request went out, but no usable answer came back: the order may exist and be charged.
inline constexpr std::string_view kSubmitUnknownText = "提交未获确认：可能已扣费，请核对余额或订单后再重新查询";
// Every attempt failed before the request left (no connection): nothing was charged.
inline constexpr std::string_view kSubmitNotSentText = "提交失败：无法连接服务（未扣费），请重新查询";
// Put before a refusal message the service sent that the submit table does not list.
inline constexpr std::string_view kRefusalPrefix = "服务拒绝：";
// The batch's message when a "may be charged" mark could not be committed; the reason follows.
inline constexpr std::string_view kMarkFailedPrefix = "无法在历史记录中记下“可能已扣费”标记：";
inline constexpr std::string_view kMarkFailedAdvice =
    "。为免重复扣费，已停止提交新的查询，未提交的记录保持原样。请先排除原因（磁盘已满、文件夹不可写、"
    "另一个程序在用该历史记录），然后重新开始查询。";
// 状态 of a record whose result answer is larger than the program takes (ApiClient::kQueryAnswerBytes):
// it is not fetched again and again up to the poll limit; its reference stays, so a later batch
// polls it again without paying.
inline constexpr std::string_view kResultTooLargeText = "结果过大（超过1MB）未能读取，单号已保留，请联系服务商后再重新查询";
// Put before the reason when a job failed inside the program.
inline constexpr std::string_view kJobErrorPrefix = "查询出错：";

class QueryJob {
public:
    QueryJob(ResultTable& table, TableLock& lock, BatchProgress& progress, const ApiClient& api,
             const BatchContext& batch, QueryPacing pacing = {});

    // Runs the job for the record at recordIndex (row recordIndex + 1). Never throws: a failure
    // inside the job is written into the row (kJobErrorPrefix) and the record counts as done.
    void run(int recordIndex);

private:
    enum class PollEnd { Finished, NotCounted, Stopped };

    void runRecord(int row);
    bool pause(std::int64_t ms) const;
    // *unreadNumber: the number of an order the service confirmed with something that is no
    // reference number (the record then reads "may be charged").
    std::string submitWithRetries(const std::string& identifier, std::string* unreadNumber);
    // Waits for `referenceJournalled` (when set) before the first answer is written to the row.
    PollEnd poll(int row, const std::string& referenceId, std::unique_ptr<PendingJournal>& referenceJournalled);
    // Takes the CODE text over: each step's input is released once the next step has it, so a
    // large result is held about twice at a time, not once per step.
    void writeResult(int row, std::string answerCode);
    void writeCell(int row, const ResultCell& cell);  // under the lock
    void reportResult(int row, const std::string& identifier, const std::string& referenceId);
    void finish();
    void fail(int row, const std::string& reason);

    ResultTable& table_;
    TableLock& lock_;
    BatchProgress& progress_;
    const ApiClient& api_;
    const BatchContext& batch_;
    QueryPacing pacing_;
    bool counted_ = false;         // the current record has been counted
    std::string unsavedReference_;  // issued by the service, not yet in the table
};

}  // namespace tarvo
