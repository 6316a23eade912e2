#include "engine/batch_runner.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>

namespace tarvo {

BatchRunner::BatchRunner(ResultTable& table, TableLock& lock, BatchProgress& progress, BatchObserver& observer,
                         Job job)
    : table_(table), lock_(lock), progress_(progress), observer_(observer), job_(std::move(job)) {}

BatchRunner::~BatchRunner() {
    stop();
    joinRunner();
    if (runner_.joinable()) runner_.detach();  // only when destroyed by its own runner thread
}

BatchRunner::StartResult BatchRunner::start(int total, const BatchSettings& settings) {
    {
        std::lock_guard guard(lock_);
        total = std::min(total, table_.rowCount() - 1);
    }
    if (total <= 0) return StartResult::NoRecords;
    if (running_.load() || pool_.state() != PoolState::Idle) return StartResult::Busy;
    if (runner_.joinable() && runner_.get_id() == std::this_thread::get_id()) return StartResult::Busy;
    joinRunner();  // the previous batch's thread has reported its end and is returning

    settings_ = settings;
    const int threads = std::max(1, std::min(settings_.threadCount, total));
    stop_.clear();
    ticks_.store(0);
    {
        std::lock_guard guard(countersMutex_);
        reportedDone_ = 0;
    }
    {
        std::lock_guard guard(endMutex_);
        endClaimed_ = false;
    }
    progress_.start(total);
    runnerEnded_.reset();
    running_.store(true);
    observer_.started();
    try {
        runner_ = std::thread([this, total, threads] { runBatch(total, threads); });
    } catch (const std::system_error&) {
        runnerEnded_.set();
        if (claimEnd()) observer_.poolFailed(std::string(kPoolFailedMessage));
        return StartResult::Failed;
    }
    return StartResult::Started;
}

bool BatchRunner::stop() {
    {
        std::lock_guard guard(endMutex_);
        if (!running_.load() || endClaimed_) return false;
        endClaimed_ = true;
    }
    stop_.raise();
    observer_.stopped();
    // Running jobs finish (the stop signal cuts their waits short); queued ones are dropped.
    pool_.destroy(0);
    // When the runner was still creating the pool, it notices the stop and destroys it itself.
    runnerEnded_.wait(kWaitForever, true);
    joinRunner();
    running_.store(false);
    observer_.finished(true);
    return true;
}

bool BatchRunner::tick() {
    if (!running_.load()) return false;
    if (ticks_.fetch_add(1) + 1 < kBackupTicks) return false;
    ticks_.store(0);
    observer_.backupDue();
    return true;
}

void BatchRunner::followCursor(int row) {
    if (settings_.cursorFollow.load()) observer_.cursorFollow(row);
}

void BatchRunner::reportCounters() {
    // Serialised so that the observer sees done grow and never go back.
    std::lock_guard guard(countersMutex_);
    const int done = progress_.done();
    if (done <= reportedDone_) return;
    reportedDone_ = done;
    observer_.countersChanged(done, progress_.total());
}

void BatchRunner::runBatch(int total, int threads) {
    if (!pool_.create(threads, threads, WorkerPool::kDefaultIdleTimeoutMs, true, true, 0, true)) {
        if (claimEnd()) observer_.poolFailed(std::string(kPoolFailedMessage));
        runnerEnded_.set();
        return;
    }
    const bool completed = feedPool(total) && waitForLastJobs();
    pool_.destroy(0, true);
    {
        std::unique_lock guard(loopsMutex_);
        loopsLeft_.wait(guard, [this] { return runningLoops_ == 0; });
    }
    // Stop reports the end itself. Without it the batch ends here, also when the pool stopped
    // taking tasks before every record had its job.
    if (!stop_.isRaised() && claimEnd()) {
        if (completed) observer_.finished(false);
        else observer_.poolFailed(std::string(kFeedFailedMessage));
    }
    runnerEnded_.set();
}

// Feeds the pool, never more tasks at a time than there are workers without one. A task
// runs the next record nobody has taken yet and, when it is done, takes the following one
// itself, so a worker goes from record to record without sleeping until the runner wakes
// and posts again (two thread hand-offs per record, which cost more than a short request on
// a busy machine). Records nobody has taken when Stop comes keep their state.
bool BatchRunner::feedPool(int total) {
    nextRecord_.store(0);
    while (nextRecord_.load() < total) {
        if (stop_.isRaised() || pool_.state() != PoolState::Running) return false;
        int free = 0;
        if (!pool_.freeCount(free)) {
            pool_.waitTaskDone(kRecheckMs, true);
            continue;
        }
        for (; free > 0; --free) {
            if (!pool_.post([this, total](std::int32_t, std::int32_t) { runRecords(total); }, 0)) return false;
        }
        pool_.waitTaskDone(kRecheckMs, true);
    }
    return true;
}

void BatchRunner::runRecords(int total) {
    {
        std::lock_guard guard(loopsMutex_);
        ++runningLoops_;
    }
    while (!stop_.isRaised() && pool_.isAccepting()) {
        const int index = nextRecord_.fetch_add(1);
        if (index >= total) break;
        runJob(index);
    }
    std::lock_guard guard(loopsMutex_);
    if (--runningLoops_ == 0) loopsLeft_.notify_all();
}

// Waits until every posted job has been taken and has finished.
bool BatchRunner::waitForLastJobs() {
    while (!pool_.isEmpty()) {
        if (stop_.isRaised() || pool_.state() != PoolState::Running) return false;
        pool_.waitTaskDone(kRecheckMs, true);
    }
    return true;
}

void BatchRunner::runJob(int recordIndex) {
    try {
        if (job_) job_(recordIndex, context_);
    } catch (...) {
        markJobFailed(recordIndex);
    }
    reportCounters();
}

// A job that threw leaves no silent gap: its row says so, a reference number in it is kept,
// and the record counts as done so that the counters still add up.
void BatchRunner::markJobFailed(int recordIndex) {
    const int row = recordIndex + 1;
    try {
        std::lock_guard guard(lock_);
        if (row < table_.rowCount()) {
            const std::string reference = table_.cellText(row, col::kReference);
            const bool paid = !reference.empty() &&
                              reference.find_first_not_of("0123456789") == std::string::npos;
            table_.setCellText(row, paid ? col::kStatus : col::kReference, kJobFailedText);
        }
    } catch (...) {
    }
    progress_.finishOne();
}

bool BatchRunner::claimEnd() {
    std::lock_guard guard(endMutex_);
    if (endClaimed_) return false;
    endClaimed_ = true;
    running_.store(false);
    return true;
}

void BatchRunner::joinRunner() {
    if (runner_.joinable() && runner_.get_id() != std::this_thread::get_id()) runner_.join();
}

}  // namespace tarvo
