#include "engine/batch_runner.h"

#include <algorithm>
#include <memory>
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
    {
        std::lock_guard guard(haltMutex_);
        haltMessage_.clear();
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
    pool_.destroy(DestroyMode::DropQueued);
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

void BatchRunner::halt(const std::string& message) {
    {
        std::lock_guard guard(haltMutex_);
        if (haltMessage_.empty()) haltMessage_ = message;  // the first reason is the one told
    }
    stop_.raise();
}

std::string BatchRunner::haltMessage() {
    std::lock_guard guard(haltMutex_);
    return haltMessage_;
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
    PoolOptions options;
    options.threads = threads;
    options.maxThreads = threads;
    if (!pool_.create(options)) {
        if (claimEnd()) observer_.poolFailed(std::string(kPoolFailedMessage));
        runnerEnded_.set();
        return;
    }
    postRecordLoops(total);
    {
        std::unique_lock guard(loopsMutex_);
        loopsLeft_.wait(guard, [this] { return loopsOutstanding_ == 0; });
    }
    pool_.destroy(DestroyMode::DropQueued);
    // Stop reports the end itself. Without it the batch ends here, also when the pool stopped
    // taking tasks before every record had its job, or when a job halted it.
    const std::string halted = haltMessage();
    if ((!stop_.isRaised() || !halted.empty()) && claimEnd()) {
        if (!halted.empty()) observer_.poolFailed(halted);
        else if (recordsRun_.load() == total) observer_.finished(false);
        else observer_.poolFailed(std::string(kFeedFailedMessage));
    }
    runnerEnded_.set();
}

// Posts one record loop per worker the pool started. A loop runs the next record nobody has
// taken yet and goes on with the following one, so a worker goes from record to record without
// a hand-off to the runner between them (two thread hand-offs per record cost more than a
// short request on a busy machine). Records nobody has taken when Stop comes keep their state.
// Each loop holds a ticket that goes when its task has run or was dropped unrun (a destroyed
// pool drops its queue); the runner waits until every ticket is gone.
void BatchRunner::postRecordLoops(int total) {
    nextRecord_.store(0);
    recordsRun_.store(0);
    const int loops = pool_.initialThreads();
    for (int i = 0; i < loops; ++i) {
        auto ticket = std::make_shared<LoopTicket>(*this);
        if (!pool_.post([this, total, ticket] { runRecords(total); })) break;  // the ticket went with the task
    }
}

BatchRunner::LoopTicket::LoopTicket(BatchRunner& runner) : runner_(runner) {
    std::lock_guard guard(runner_.loopsMutex_);
    ++runner_.loopsOutstanding_;
}

BatchRunner::LoopTicket::~LoopTicket() {
    std::lock_guard guard(runner_.loopsMutex_);
    if (--runner_.loopsOutstanding_ == 0) runner_.loopsLeft_.notify_all();
}

void BatchRunner::runRecords(int total) {
    while (!stop_.isRaised() && pool_.isAccepting()) {
        const int index = nextRecord_.fetch_add(1);
        if (index >= total) break;
        runJob(index);
        recordsRun_.fetch_add(1);
    }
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
