// BatchRunner: pool sizing, feeding, completion, Stop, pool failure, backup ticks and pumping.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/result_table.h"
#include "core/table_layout.h"
#include "engine/batch_runner.h"
#include "engine/pool_event.h"
#include "engine/pumping_sleep.h"

namespace tarvo {
namespace {

// Remembers every call; waitForEnd() returns once the batch reported its end.
class RecordingObserver : public BatchObserver {
public:
    void started() override { record("started"); }
    void finished(bool stopped) override { recordEnd(stopped ? "finished(stopped)" : "finished"); }
    void stopped() override { record("stopped"); }
    void poolFailed(const std::string& message) override { recordEnd("poolFailed:" + message); }
    // Kept apart from calls_: how many counter updates arrive depends on thread timing, and mixing
    // them in would make the exact call lists below impossible to compare.
    void countersChanged(int done, int total) override {
        std::lock_guard guard(mutex_);
        counters_.push_back({done, total});
    }
    void cursorFollow(int row) override { record("cursor:" + std::to_string(row)); }
    void backupDue() override { record("backup"); }

    // The predicate also covers an end reported before the wait began. A batch that never ends
    // gives false after a minute instead of hanging the test.
    bool waitForEnd() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return ended_; });
    }
    // Returns a copy made under the mutex, since callbacks may still append from other threads
    // while the test reads.
    std::vector<std::string> calls() {
        std::lock_guard guard(mutex_);
        return calls_;
    }
    std::vector<std::pair<int, int>> counters() {
        std::lock_guard guard(mutex_);
        return counters_;
    }
    // Needed before a second batch on the same observer; with ended_ still true, waitForEnd()
    // would return before that batch had finished.
    void clear() {
        std::lock_guard guard(mutex_);
        calls_.clear();
        counters_.clear();
        ended_ = false;
    }

private:
    void record(std::string call) {
        std::lock_guard guard(mutex_);
        calls_.push_back(std::move(call));
    }
    // ended_ changes under the mutex, so a waiter cannot miss it between its check and its sleep.
    // The notification follows the unlock so that the woken thread finds the mutex free.
    void recordEnd(std::string call) {
        {
            std::lock_guard guard(mutex_);
            calls_.push_back(std::move(call));
            ended_ = true;
        }
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> calls_;
    std::vector<std::pair<int, int>> counters_;
    bool ended_ = false;
};

// Jobs for the tests: each marks its row "查询中" under the table lock, may block on a gate or
// on the stop signal, then marks it "完成" and counts it.
class BatchRunnerTest : public ::testing::Test {
protected:
    // Gate jobs ignore the stop signal and go on only when gate_ is set; UntilStopped jobs sleep
    // for an hour unless the signal cuts them short.
    enum class Blocking { None, Gate, UntilStopped };

    // Replaces the table and the run counters, so no job may be running. The counters are
    // move-assigned as a whole vector because atomics cannot be copied.
    void makeRecords(int count) {
        rebuildForService(table_, "型号");
        for (int i = 0; i < count; ++i) appendRecord(table_, "35000000000" + std::to_string(1000 + i));
        runsPerRecord_ = std::vector<std::atomic<int>>(count);
    }

    // The lambda captures only this, so it reads blocking_ and the other members when a job runs,
    // not when the runner is built.
    BatchRunner::Job job() {
        return [this](int index, const BatchContext& batch) {
            const StopSignal& stop = batch.stop;
            // Published before started_ rises, so a test that has waited for the start finds a
            // context to use.
            context_.store(&batch);
            ++runsPerRecord_[index];
            {
                std::lock_guard guard(lock_);
                // Job indexes count from 0 while the header takes row 0, so index 0 writes to row
                // 1.
                table_.setCellText(index + 1, col::kStatus, status::kPolling);
            }
            {
                // A mutex of its own lets a test wait for starts without holding up jobs that need
                // the table lock.
                std::lock_guard guard(startedMutex_);
                ++started_;
            }
            startedChanged_.notify_all();
            if (blocking_ == Blocking::Gate) gate_.wait();
            // pumpingSleep returns false when the stop signal ends it, so only interrupted jobs
            // are counted.
            if (blocking_ == Blocking::UntilStopped) stoppedEarly_ += pumpingSleep(3600 * 1000, stop) ? 0 : 1;
            {
                std::lock_guard guard(lock_);
                // A job woken by Stop still gets here, which is why the tests expect taken rows to
                // read as done after a stop.
                table_.setCellText(index + 1, col::kStatus, status::kDone);
            }
            // Counted last, so the row already has its final status when the number of done
            // records goes up.
            progress_.finishOne();
        };
    }

    // started_ keeps adding up over the batches of one test, so it must be set back to 0 before
    // this is used for a further batch. There is no time limit.
    void waitUntilStarted(int count) {
        std::unique_lock lock(startedMutex_);
        startedChanged_.wait(lock, [&] { return started_ >= count; });
    }

    // Holding the lock over the whole scan gives one consistent picture; row 0 is skipped as the
    // header.
    std::vector<int> statusCounts() {
        std::lock_guard guard(lock_);
        std::vector<int> counts(3);  // new, polling, done
        for (int row = 1; row < table_.rowCount(); ++row) {
            const std::string text = table_.cellText(row, col::kStatus);
            if (text == status::kNew) ++counts[0];
            if (text == status::kPolling) ++counts[1];
            if (text == status::kDone) ++counts[2];
        }
        return counts;
    }

    BatchSettings settings(int threads) {
        BatchSettings s;
        s.threadCount = threads;
        s.resultFieldNames = {"型号"};
        return s;
    }

    ResultTable table_;
    TableLock lock_;
    BatchProgress progress_;
    RecordingObserver observer_;
    // Built before the members below and destroyed after them, so a batch must have ended by the
    // time a test returns, or its jobs would use a gate and counters that are gone.
    BatchRunner runner_{table_, lock_, progress_, observer_, job()};

    Blocking blocking_ = Blocking::None;
    // Manual reset, so a single set() releases the waiting jobs and lets later ones straight
    // through.
    PoolEvent gate_{true, false};
    std::vector<std::atomic<int>> runsPerRecord_;
    std::mutex startedMutex_;
    std::condition_variable startedChanged_;
    int started_ = 0;
    std::atomic<int> stoppedEarly_{0};
    std::atomic<const BatchContext*> context_{nullptr};
};

TEST_F(BatchRunnerTest, ThreadCountIsBoundedByTheRecords) {
    struct Case {
        int records, threadCount, workers;
    };
    // The pool gets the smaller of the two numbers but at least one worker: 20 threads for 3
    // records become 3, and 0 or -3 threads become 1.
    const Case cases[] = {{3, 20, 3}, {5, 2, 2}, {4, 0, 1}, {4, -3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.records << " records, " << c.threadCount << " threads");
        observer_.clear();
        // Plain writes are enough for this and blocking_, because the previous batch has ended.
        started_ = 0;
        gate_.reset();
        blocking_ = Blocking::Gate;
        makeRecords(c.records);
        ASSERT_EQ(runner_.start(c.records, settings(c.threadCount)), BatchRunner::StartResult::Started);
        waitUntilStarted(c.workers);
        EXPECT_EQ(runner_.pool().threadCount(), c.workers);
        EXPECT_EQ(runner_.pool().maxThreads(), c.workers);
        // The gate holds each worker in its first job, so the split is exact: 5 records on 2
        // threads show 3 new, 2 polling and none done.
        EXPECT_EQ(statusCounts(), (std::vector<int>{c.records - c.workers, c.workers, 0}));
        gate_.set();
        ASSERT_TRUE(observer_.waitForEnd());
        EXPECT_EQ(observer_.calls(), (std::vector<std::string>{"started", "finished"}));
        EXPECT_EQ(statusCounts(), (std::vector<int>{0, 0, c.records}));
        for (const auto& runs : runsPerRecord_) EXPECT_EQ(runs, 1);
        EXPECT_FALSE(runner_.isRunning());
    }
}

TEST_F(BatchRunnerTest, EveryRecordRunsOnceAndDoneIsExact) {
    makeRecords(400);
    ASSERT_EQ(runner_.start(400, settings(16)), BatchRunner::StartResult::Started);
    ASSERT_TRUE(observer_.waitForEnd());
    EXPECT_EQ(observer_.calls(), (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(progress_.done(), 400);
    for (const auto& runs : runsPerRecord_) EXPECT_EQ(runs, 1);

    const auto counters = observer_.counters();
    ASSERT_FALSE(counters.empty());
    EXPECT_EQ(counters.back(), std::make_pair(400, 400));
    // Strictly rising numbers show that sixteen workers finishing together neither repeat a count
    // nor report one out of order.
    for (std::size_t i = 1; i < counters.size(); ++i) EXPECT_LT(counters[i - 1].first, counters[i].first);
    EXPECT_EQ(runner_.pool().state(), PoolState::Idle);
}

// A total of 50 for three records is cut to 3; otherwise the batch would wait for records that do
// not exist.
TEST_F(BatchRunnerTest, TotalIsLimitedToTheTable) {
    makeRecords(3);
    ASSERT_EQ(runner_.start(50, settings(2)), BatchRunner::StartResult::Started);
    ASSERT_TRUE(observer_.waitForEnd());
    EXPECT_EQ(progress_.total(), 3);
    EXPECT_EQ(progress_.done(), 3);
}

// A total of zero is refused with or without records in the table. The observer hears nothing, and
// stop() has no batch to end.
TEST_F(BatchRunnerTest, EmptyTableStartsNothing) {
    rebuildForService(table_, "型号");
    EXPECT_EQ(runner_.start(0, settings(5)), BatchRunner::StartResult::NoRecords);
    makeRecords(2);
    EXPECT_EQ(runner_.start(0, settings(5)), BatchRunner::StartResult::NoRecords);
    EXPECT_TRUE(observer_.calls().empty());
    EXPECT_FALSE(runner_.isRunning());
    EXPECT_EQ(runner_.pool().state(), PoolState::Idle);
    EXPECT_FALSE(runner_.stop());
}

TEST_F(BatchRunnerTest, StopWakesWaitingJobsAndLeavesUntakenRecordsAlone) {
    makeRecords(10);
    blocking_ = Blocking::UntilStopped;
    ASSERT_EQ(runner_.start(10, settings(2)), BatchRunner::StartResult::Started);
    waitUntilStarted(2);
    EXPECT_TRUE(runner_.isRunning());
    // A second start during a batch is turned away without a report; the call list below has a
    // single "started".
    EXPECT_EQ(runner_.start(10, settings(2)), BatchRunner::StartResult::Busy);

    EXPECT_TRUE(runner_.stop());  // returns only because the stop signal woke both jobs
    EXPECT_EQ(stoppedEarly_, 2);
    EXPECT_FALSE(runner_.isRunning());
    EXPECT_EQ(runner_.pool().state(), PoolState::Idle);
    // "stopped" comes before the end report, so an observer can tell that the batch is winding
    // down.
    EXPECT_EQ(observer_.calls(), (std::vector<std::string>{"started", "stopped", "finished(stopped)"}));
    // The two woken jobs finish their rows while the eight records nobody had taken stay new and
    // can run in a later batch.
    EXPECT_EQ(statusCounts(), (std::vector<int>{8, 0, 2}));
    EXPECT_EQ(runsPerRecord_[0], 1);
    EXPECT_EQ(runsPerRecord_[1], 1);
    EXPECT_FALSE(runner_.stop());

    // The next batch starts afresh.
    observer_.clear();
    // No job is running now, so the mode can change without a lock. started_ still holds 2, but
    // this batch is followed by its end report instead.
    blocking_ = Blocking::None;
    ASSERT_EQ(runner_.start(10, settings(3)), BatchRunner::StartResult::Started);
    ASSERT_TRUE(observer_.waitForEnd());
    EXPECT_EQ(observer_.calls(), (std::vector<std::string>{"started", "finished"}));
    EXPECT_EQ(progress_.done(), 10);
}

TEST_F(BatchRunnerTest, StopOnTheWindowThreadKeepsMessagesFlowing) {
    makeRecords(4);
    blocking_ = Blocking::Gate;  // the jobs ignore the stop signal: only the pump lets them go
    std::atomic<int> pumps{0};
    // Installing the pump makes the test's thread the window thread. If stop() waited without
    // pumping, the gate would stay shut and the call would never return.
    setMessagePump([&] {
        ++pumps;
        gate_.set();
    });
    ASSERT_EQ(runner_.start(4, settings(2)), BatchRunner::StartResult::Started);
    waitUntilStarted(2);
    EXPECT_TRUE(runner_.stop());
    // The pump refers to a local counter, so it has to go before the test returns.
    setMessagePump({});
    EXPECT_GE(pumps.load(), 1);
    // The stop was already under way when the gate opened, so the two workers took no further
    // records.
    EXPECT_EQ(statusCounts(), (std::vector<int>{2, 0, 2}));
}

TEST_F(BatchRunnerTest, StopWhileThePoolIsBeingCreatedEndsTheBatch) {
    makeRecords(5);
    // The first worker start waits for the window thread's pump, which only runs inside stop():
    // stop() therefore meets a pool that is still being created.
    PoolEvent inLauncher(true, false);
    PoolEvent pumped(true, false);
    // The manager thread starts normally; only a fixed worker blocks, which holds the pool in its
    // Creating state.
    runner_.pool().setThreadLauncher([&](PoolThreadKind kind, std::size_t, std::function<void()> body) {
        if (kind == PoolThreadKind::Fixed) {
            inLauncher.set();
            pumped.wait();
        }
        return std::thread(std::move(body));
    });
    setMessagePump([&] { pumped.set(); });
    ASSERT_EQ(runner_.start(5, settings(2)), BatchRunner::StartResult::Started);
    // The limit turns a launcher that is never called into a failed test instead of a hang.
    ASSERT_TRUE(inLauncher.wait(60000));
    EXPECT_EQ(runner_.pool().state(), PoolState::Creating);
    EXPECT_TRUE(runner_.stop());
    setMessagePump({});
    EXPECT_EQ(runner_.pool().state(), PoolState::Idle);
    EXPECT_EQ(observer_.calls(), (std::vector<std::string>{"started", "stopped", "finished(stopped)"}));
    // Workers that come up after the stop find nothing to do, so no record runs and each row stays
    // new.
    for (const auto& runs : runsPerRecord_) EXPECT_EQ(runs, 0);
    EXPECT_EQ(statusCounts(), (std::vector<int>{5, 0, 0}));
}

TEST_F(BatchRunnerTest, PoolFailureIsReported) {
    makeRecords(3);
    // The manager thread still starts and then meets the failure, so start() has already returned
    // Started and the error can only arrive through the observer.
    runner_.pool().setThreadLauncher([](PoolThreadKind kind, std::size_t, std::function<void()> body) {
        if (kind != PoolThreadKind::Manager)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(body));
    });
    ASSERT_EQ(runner_.start(3, settings(3)), BatchRunner::StartResult::Started);
    ASSERT_TRUE(observer_.waitForEnd());
    // A pool failure is itself the end report: no "finished" follows it.
    EXPECT_EQ(observer_.calls(), (std::vector<std::string>{"started", "poolFailed:您的线程创建失败，请重试！"}));
    EXPECT_FALSE(runner_.isRunning());
    EXPECT_EQ(statusCounts(), (std::vector<int>{3, 0, 0}));

    // An empty launcher brings back the normal thread start, and the same runner then completes a
    // batch, so a failure leaves nothing behind that blocks the next one.
    runner_.pool().setThreadLauncher({});
    observer_.clear();
    ASSERT_EQ(runner_.start(3, settings(3)), BatchRunner::StartResult::Started);
    ASSERT_TRUE(observer_.waitForEnd());
    EXPECT_EQ(progress_.done(), 3);
}

TEST_F(BatchRunnerTest, EveryThirtyFirstTickAsksForABackup) {
    makeRecords(2);
    // Without a batch a tick returns false and is not counted.
    EXPECT_FALSE(runner_.tick());  // no batch: ignored
    blocking_ = Blocking::UntilStopped;
    ASSERT_EQ(runner_.start(2, settings(2)), BatchRunner::StartResult::Started);
    EXPECT_EQ(runner_.tickCount(), 0);
    // Thirty ticks only count up; the next one returns true, asks for the backup and sets the
    // count back to 0.
    for (int i = 1; i <= 30; ++i) EXPECT_FALSE(runner_.tick());
    EXPECT_EQ(runner_.tickCount(), 30);
    EXPECT_TRUE(runner_.tick());
    EXPECT_EQ(runner_.tickCount(), 0);
    // Leaves the count at 5, so the zero checked after the next start must come from the start
    // itself.
    for (int i = 0; i < 5; ++i) runner_.tick();
    runner_.stop();
    EXPECT_FALSE(runner_.tick());

    auto calls = observer_.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "backup"), 1);
    ASSERT_EQ(runner_.start(2, settings(2)), BatchRunner::StartResult::Started);
    EXPECT_EQ(runner_.tickCount(), 0);  // a new batch counts from zero
    runner_.stop();
}

// The switch is read at the time of each call: row 10 is dropped while it is off, and row 20 is
// reported once it is on.
TEST_F(BatchRunnerTest, CursorFollowOnlyWhenSwitchedOn) {
    makeRecords(2);
    blocking_ = Blocking::UntilStopped;
    BatchSettings s = settings(1);
    s.cursorFollow = false;
    ASSERT_EQ(runner_.start(2, s), BatchRunner::StartResult::Started);
    // The context belongs to the running batch. It may be used from here because the one job is
    // held until the stop.
    waitUntilStarted(1);
    context_.load()->followCursor(10);
    runner_.setCursorFollow(true);
    context_.load()->followCursor(20);
    EXPECT_FALSE(s.cursorFollow.load());  // the batch holds its own copy
    runner_.stop();
    EXPECT_EQ(observer_.calls(),
              (std::vector<std::string>{"started", "cursor:20", "stopped", "finished(stopped)"}));
}

// A batch whose pool stops taking tasks half-way (here: destroyed from inside a job) and a batch
// whose jobs throw both end with exactly one end report; a thrown job's row says so, keeps a
// reference number it holds, and the counters still add up.
TEST(BatchRunner, EveryBatchEndsWithOneReport) {
    struct Case {
        const char* name;
        bool destroyPool;
        std::vector<std::string> calls;
    } cases[] = {
        {"pool stops taking tasks", true, {"started", "poolFailed:" + std::string(kFeedFailedMessage)}},
        {"jobs throw", false, {"started", "finished"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultTable table;
        TableLock lock;
        BatchProgress progress;
        RecordingObserver observer;
        rebuildForService(table, "");
        for (int i = 0; i < 4; ++i) appendRecord(table, "86" + std::to_string(i));
        // Row 2 is the record of job 1, which throws in the second case, so it shows what happens
        // to a reference that is already there.
        table.setCellText(2, col::kReference, "41872305");
        // Set after construction and before start(), so the job can reach the runner it belongs
        // to.
        BatchRunner* self = nullptr;
        BatchRunner runner(table, lock, progress, observer, [&](int index, const BatchContext&) {
            if (c.destroyPool) {
                // Must not wait for the workers: this call runs on one of them and would be
                // waiting for its own job.
                if (index == 0) self->pool().destroy(DestroyMode::DropQueuedNoWait);
                progress.finishOne();
                return;
            }
            // Jobs 1 and 3 throw and so skip finishOne(), yet done must reach 4: the runner counts
            // a thrown job itself.
            if (index % 2 == 1) throw std::runtime_error("broken answer");
            progress.finishOne();
        });
        self = &runner;
        BatchSettings settings;
        // One worker takes the jobs one after another, so index 0 destroys the pool before another
        // job can run.
        settings.threadCount = 1;
        ASSERT_EQ(runner.start(4, settings), BatchRunner::StartResult::Started);
        ASSERT_TRUE(observer.waitForEnd());
        runner.stop();  // nothing left to stop: no second report
        EXPECT_EQ(observer.calls(), c.calls);
        EXPECT_FALSE(runner.isRunning());
        if (!c.destroyPool) {
            EXPECT_EQ(progress.done(), 4);
            EXPECT_EQ(table.cellText(2, col::kReference), "41872305");
            // The failure text goes to the status column when the row holds a reference, as row 2
            // does, and to the reference column when that is empty, as in row 4.
            EXPECT_EQ(table.cellText(2, col::kStatus), kJobFailedText);
            EXPECT_EQ(table.cellText(4, col::kReference), kJobFailedText);
            EXPECT_EQ(table.cellText(1, col::kReference), "");
        }
        // After the pool was destroyed some records never ran, so done may stay below the total
        // but never pass it.
        EXPECT_LE(progress.done(), progress.total());
    }
}

TEST(BatchRunner, DestructorStopsARunningBatch) {
    ResultTable table;
    TableLock lock;
    BatchProgress progress;
    RecordingObserver observer;
    rebuildForService(table, "");
    for (int i = 0; i < 6; ++i) appendRecord(table, "86" + std::to_string(i));
    std::atomic<int> started{0};
    PoolEvent twoStarted(true, false);
    {
        // The inner scope ends the runner while the table, lock, progress and observer it refers
        // to are still alive.
        BatchRunner runner(table, lock, progress, observer, [&](int, const BatchContext& batch) {
            if (++started == 2) twoStarted.set();
            // Waits without limit, so the scope can only be left if the destructor raises the stop
            // signal.
            batch.stop.waitFor(kWaitForever);
        });
        BatchSettings settings;
        settings.threadCount = 2;
        ASSERT_EQ(runner.start(6, settings), BatchRunner::StartResult::Started);
        ASSERT_TRUE(twoStarted.wait(60000));
    }
    // With both workers held, the other four records were never taken, not even during the
    // shutdown.
    EXPECT_EQ(started, 2);
    EXPECT_EQ(observer.calls(), (std::vector<std::string>{"started", "stopped", "finished(stopped)"}));
}

}  // namespace
}  // namespace tarvo
