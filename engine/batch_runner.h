#pragma once
// Runs one batch over the records of the results table: a runner thread creates a WorkerPool
// with the batch's thread count (at most one per record) and posts one record loop per worker;
// each loop runs the job of the next record nobody has taken and goes on with the following
// one, so every record gets exactly one job and at most `threads` records run at once. When
// every loop has ended it destroys the pool and reports the end. A job may halt the batch (its
// context's halt): no further record is taken, the stop signal is raised, and the end comes as
// poolFailed with the job's message. stop() raises the batch's stop
// signal (jobs waiting between polls or retries wake at once), destroys the pool (queued tasks
// are dropped, running ones finish their record) and waits for the runner thread.
//
// start(), stop() and tick() are called from one controlling thread (the window thread);
// on that thread the waits of stop() keep the window's messages flowing.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/result_table.h"
#include "engine/batch_context.h"
#include "engine/batch_observer.h"
#include "engine/batch_settings.h"
#include "engine/pool_event.h"
#include "engine/pumping_sleep.h"
#include "engine/worker_pool.h"

namespace tarvo {

inline constexpr std::string_view kPoolFailedMessage = "您的线程创建失败，请重试！";
// The pool stopped taking tasks in the middle of a batch.
inline constexpr std::string_view kFeedFailedMessage = "查询线程意外停止，未查询的记录保持原样，请重新开始查询。";
// 单号 (or 状态 when 单号 holds a reference number) of a record whose job failed.
inline constexpr std::string_view kJobFailedText = "查询出错：程序内部错误，请重新查询";

class BatchRunner {
public:
    // Runs the job for the record at recordIndex (row recordIndex + 1) in the batch's context
    // (its stop signal is raised when the batch is being stopped). A job that throws gets its
    // row marked with kJobFailedText and counted as done by the runner.
    using Job = std::function<void(int recordIndex, const BatchContext& batch)>;

    enum class StartResult {
        Started,
        NoRecords,  // nothing to query: nothing started, the observer heard nothing
        Busy,       // a batch (or its pool) has not ended yet
        HistoryInUse,  // the history is another program's (BatchSession): nothing started
        Failed,     // the runner thread could not be started (the observer got poolFailed)
    };

    static constexpr int kBackupTicks = 31;  // ticks between two backups

    BatchRunner(ResultTable& table, TableLock& lock, BatchProgress& progress, BatchObserver& observer, Job job);
    // Stops a running batch and waits for its runner thread.
    ~BatchRunner();
    BatchRunner(const BatchRunner&) = delete;
    BatchRunner& operator=(const BatchRunner&) = delete;

    // Starts a batch over the first total records (never more than the table holds), with a
    // copy of settings that stays fixed for the batch.
    StartResult start(int total, const BatchSettings& settings);
    // Stops the running batch; returns once its pool and runner thread have ended. False when
    // no batch was running (or it had just finished by itself).
    bool stop();
    // True from start() until the batch's end has been reported.
    bool isRunning() const { return running_.load(); }

    // Called every second by the owner's timer while a batch runs; every kBackupTicks-th tick
    // reports backupDue (and returns true). Ignored when no batch runs.
    bool tick();
    // Ticks since the batch started or since the last backup (kBackupTicks − tickCount() counts down).
    int tickCount() const { return ticks_.load(); }

    // The frozen settings of the current (or last) batch; jobs read them.
    const BatchSettings& settings() const { return settings_; }
    void setCursorFollow(bool on) { settings_.cursorFollow.store(on); }
    // Reports the progress counters to the observer when done has grown since the last report.
    // The runner calls it after every job; jobs may call it too.
    void reportCounters();

    // The batch's pool, for diagnostics and tests (thread launcher).
    WorkerPool& pool() { return pool_; }

private:
    // Held by one posted record loop; its end (task run or dropped) counts the loop as gone.
    class LoopTicket {
    public:
        explicit LoopTicket(BatchRunner& runner);
        ~LoopTicket();
        LoopTicket(const LoopTicket&) = delete;
        LoopTicket& operator=(const LoopTicket&) = delete;

    private:
        BatchRunner& runner_;
    };

    void runBatch(int total, int threads);
    void postRecordLoops(int total);
    void runRecords(int total);
    void runJob(int recordIndex);
    void markJobFailed(int recordIndex);
    void followCursor(int row);
    void halt(const std::string& message);
    std::string haltMessage();
    bool claimEnd();
    void joinRunner();

    ResultTable& table_;
    TableLock& lock_;
    BatchProgress& progress_;
    BatchObserver& observer_;
    Job job_;

    WorkerPool pool_;
    BatchSettings settings_;
    StopSignal stop_;
    BatchContext context_{settings_, stop_, [this](int row) { followCursor(row); }, nullptr,
                          [this](const std::string& message) { halt(message); }, nullptr};
    std::mutex haltMutex_;
    std::string haltMessage_;  // set by a job that ended the batch early ("" otherwise)
    PoolEvent runnerEnded_{true, true};
    std::thread runner_;
    std::atomic<bool> running_{false};
    std::atomic<int> ticks_{0};
    std::atomic<int> nextRecord_{0};  // the first record no task has taken yet
    std::atomic<int> recordsRun_{0};  // records whose job has ended
    // Record loops posted and not yet gone (LoopTicket). The runner waits for them before it
    // reports the end, also when the pool was torn down from inside a job and its own destroy
    // returned at once, so no worker touches the runner after its owner let it go.
    std::mutex loopsMutex_;
    std::condition_variable loopsLeft_;
    int loopsOutstanding_ = 0;

    std::mutex endMutex_;
    bool endClaimed_ = false;  // the batch's end has been (or is being) reported

    std::mutex countersMutex_;
    int reportedDone_ = 0;
};

}  // namespace tarvo
