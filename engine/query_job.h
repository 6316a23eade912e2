#pragma once
// The task a worker runs for one record: submit the identifier unless the record already has
// a reference number, poll for the result at the batch's interval, spread the final result
// over the record's columns with colours, and count the record as finished.
//
// Every table access happens under TableLock, taken for one group of accesses and never held
// across a request or a pause.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result_table.h"
#include "engine/batch_settings.h"

namespace tarvo {

class ApiClient;

// Pacing of a job: submissions that get no answer at all are retried after retryBaseMs,
// doubled each time up to retryMaxMs, for at most submitAttempts submissions; each result
// field written costs a pause of fieldPauseMs, which spaces one record's table updates.
struct QueryPacing {
    int submitAttempts = 6;
    int retryBaseMs = 500;
    int retryMaxMs = 8000;
    int fieldPauseMs = 5;
};

// What a job needs from the batch around it.
struct QueryJobHooks {
    // Waits up to ms; returns false at once when the batch is being stopped.
    std::function<bool(int ms)> pause;
    // True once the batch is being stopped.
    std::function<bool()> stopRequested;
    // Called after a reference number was written to the table (history journal).
    std::function<void(int row, const std::string& identifier, const std::string& referenceId)> referenceAssigned;
    // Called with the table's lock held after each finished record and at the job's end.
    std::function<void(int done, int total)> countersChanged;
    // Called (without the lock) when the cursor moved to follow the batch.
    std::function<void(int row)> cursorMoved;
};

// Text written to "单号" when a submission never got an answer.
inline constexpr std::string_view kSubmitNoAnswerText = "提交失败：服务无应答，请重新查询";

class QueryJob {
public:
    QueryJob(ResultTable& table, TableLock& lock, BatchProgress& progress, const ApiClient& api,
             const BatchSettings& batch, QueryJobHooks hooks, QueryPacing pacing = {});

    // Runs the job for the record at recordIndex (row recordIndex + 1).
    void run(int recordIndex);

private:
    enum class PollEnd { Finished, NotCounted, Stopped };

    bool isStopping();
    std::string submitWithRetries(const std::string& identifier);
    PollEnd poll(int row, const std::string& referenceId);
    void writeResult(int row, const std::string& answerCode);
    void finish();
    void reportCounters();

    ResultTable& table_;
    TableLock& lock_;
    BatchProgress& progress_;
    const ApiClient& api_;
    const BatchSettings& batch_;
    QueryJobHooks hooks_;
    QueryPacing pacing_;
};

}  // namespace tarvo
