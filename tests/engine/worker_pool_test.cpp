// WorkerPool: sizing, posting, destroy modes, growth and retirement of temporary workers,
// pause gate, callbacks, thread-start failures and message pumping.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/pool_event.h"
#include "engine/pumping_sleep.h"
#include "support/eventually.h"
#include "engine/worker_pool_table.h"

namespace tarvo {
namespace {

using test::eventually;

// Tasks that block until the test opens the gate, counting how many have started.
class BlockedTasks {
public:
    // The returned task captures this object's address, so the BlockedTasks must outlive the tasks
    // made from it. A test has to open the gate and see the pool end before the object goes out of
    // scope.
    PoolTask task() {
        return [this](std::int32_t, std::int32_t) {
            {
                // The lock covers the count alone and is released before gate.wait(). Holding it
                // at the gate would keep a second task from counting itself, and
                // waitUntilStarted(2) would then never return.
                std::lock_guard guard(mutex_);
                ++started_;
            }
            startedChanged_.notify_all();
            gate.wait();
            // Counted after the gate, so finished == 0 shows that no task has got past it yet.
            ++finished;
        };
    }

    // Returns once count tasks have entered. None can leave before the gate opens, so in a pool of
    // three, waitUntilStarted(3) means that all three workers are held at the same time. The
    // predicate also covers tasks that started before this call; there is no time limit.
    void waitUntilStarted(int count) {
        std::unique_lock lock(mutex_);
        startedChanged_.wait(lock, [&] { return started_ >= count; });
    }

    // Starts shut and stays open once set, so a single set() releases all the blocked tasks, and a
    // task that arrives later passes straight through.
    PoolEvent gate{true, false};
    std::atomic<int> finished{0};

private:
    std::mutex mutex_;
    std::condition_variable startedChanged_;
    int started_ = 0;
};

// Keeps a reference to the counter, which must live until the task has run or been dropped. The
// two data words are ignored.
PoolTask counting(std::atomic<int>& counter) {
    return [&counter](std::int32_t, std::int32_t) { ++counter; };
}

// Checks how create adjusts its arguments. A thread count of 0 or -4 becomes 1, a maximum below
// the thread count is raised to it (3 threads with maximum 1 gives 3), and an idle time-out under
// 100 ms becomes 100, while 20000 is kept.
TEST(WorkerPool, CreateSizesThePool) {
    struct Case {
        int threads, maxThreads, idleTimeoutMs;
        int expectThreads, expectMax, expectIdleTimeout;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 1, 100},            // at least one worker, max raised to it
        {-4, 2, 100, 1, 2, 100},
        {3, 1, 50, 3, 3, 100},
        {2, 5, 20000, 2, 5, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threads);
        WorkerPoolTable pool;
        ASSERT_TRUE(pool.create(c.threads, c.maxThreads, c.idleTimeoutMs));
        EXPECT_EQ(pool.state(), PoolState::Running);
        EXPECT_EQ(pool.threadCount(), c.expectThreads);
        EXPECT_EQ(pool.initialThreads(), c.expectThreads);
        EXPECT_EQ(pool.maxThreads(), c.expectMax);
        EXPECT_EQ(pool.idleTimeoutMs(), c.expectIdleTimeout);
        EXPECT_EQ(pool.idleCount(), c.expectThreads);
        EXPECT_TRUE(pool.isEmpty());
        EXPECT_TRUE(pool.destroy());
        EXPECT_EQ(pool.state(), PoolState::Idle);
        EXPECT_EQ(pool.threadCount(), 0);
    }
}

// Sizes go down to a multiple of 4096 but not below 8192, and 0 stays 0. So 20000 becomes 4 * 4096
// = 16384 and 65537 becomes 65536, while 5000 would round to 4096 and is lifted to 8192.
TEST(WorkerPool, StackSizesAreRounded) {
    WorkerPoolTable pool;
    EXPECT_FALSE(pool.setStackSize(65536));  // not running
    ASSERT_TRUE(pool.create(1, 1, 1000, true, true, 20000));
    EXPECT_EQ(pool.stackSize(), 16384u);  // create rounds down to 4096s
    const struct {
        std::size_t bytes, expected;
    } cases[] = {{0, 0}, {1, 8192}, {8191, 8192}, {8192, 8192}, {20000, 16384}, {65537, 65536}};
    for (const auto& c : cases) {
        EXPECT_TRUE(pool.setStackSize(c.bytes));
        EXPECT_EQ(pool.stackSize(), c.expected) << c.bytes;
    }
    pool.destroy();
    ASSERT_TRUE(pool.create(1, 1, 1000, true, true, 5000));
    EXPECT_EQ(pool.stackSize(), 8192u);
}

TEST(WorkerPool, CreateAndDestroyFollowTheState) {
    WorkerPoolTable pool;
    EXPECT_TRUE(pool.destroy());  // Idle: nothing to do
    // A pool that is not running refuses the call and leaves its queue empty. The waits and
    // setters below likewise return false instead of blocking or storing a value for later.
    EXPECT_FALSE(pool.post(nullptr));
    EXPECT_EQ(pool.queuedCount(), 0);
    EXPECT_FALSE(pool.waitTaskDone(0));
    EXPECT_FALSE(pool.pause());
    EXPECT_FALSE(pool.setMaxThreads(4));
    EXPECT_FALSE(pool.setIdleTimeout(500));

    ASSERT_TRUE(pool.create(2, 4));
    EXPECT_FALSE(pool.create(6, 8));  // already running: nothing changes
    EXPECT_EQ(pool.threadCount(), 2);
    EXPECT_EQ(pool.maxThreads(), 4);
    EXPECT_TRUE(pool.destroy());
    EXPECT_TRUE(pool.destroy());

    // The same object runs again after a destroy.
    ASSERT_TRUE(pool.create(3, 3));
    std::atomic<int> ran{0};
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(pool.post(counting(ran)));
    // Mode 1 runs what is queued and waits for it, so the count is final when destroy returns and
    // needs no polling.
    EXPECT_TRUE(pool.destroy(1));
    EXPECT_EQ(ran, 20);
}

TEST(WorkerPool, TasksGetTheirDataWords) {
    WorkerPoolTable pool;
    ASSERT_TRUE(pool.create(4, 4));
    std::mutex mutex;
    // Four workers finish in any order, so the pairs are collected under the mutex and sorted by
    // the multiset. The walk then expects (0, 0), (1, -1), (2, -2) and so on; with the size of
    // 500, this rules out a lost, repeated or mixed-up pair.
    std::multiset<std::pair<int, int>> seen;
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(pool.post(
            [&](std::int32_t a, std::int32_t b) {
                std::lock_guard guard(mutex);
                seen.insert({a, b});
            },
            i, -i));
    // The workers must be done before seen is read, because the loop below reads it without the
    // mutex.
    ASSERT_TRUE(pool.destroy(1));
    ASSERT_EQ(seen.size(), 500u);
    int expected = 0;
    for (const auto& [a, b] : seen) {
        EXPECT_EQ(a, expected);
        EXPECT_EQ(b, -expected);
        ++expected;
    }
}

// Three workers busy, ten tasks queued behind them, then destroy in each mode.
TEST(WorkerPool, DestroyModesDropOrRunQueuedTasks) {
    struct Case {
        int mode;
        int queuedThatRun;
        bool waits;
    };
    // Modes 0 and 2 drop the queue, 1 and 3 run it; 0 and 1 wait for the workers, 2 and 3 return
    // at once. The unlisted mode 7 behaves like 0.
    const Case cases[] = {{0, 0, true}, {1, 10, true}, {2, 0, false}, {3, 10, false}, {7, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WorkerPoolTable pool;
        PoolEvent ended(true, false);
        pool.setPoolCallbacks({}, [&] { ended.set(); });
        ASSERT_TRUE(pool.create(3, 3));
        BlockedTasks blocked;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.post(blocked.task()));
        // All three workers must be held before the ten tasks are posted. Otherwise a free worker
        // could take one of them, and the queued count would not be 10.
        blocked.waitUntilStarted(3);
        std::atomic<int> queuedRan{0};
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.post(counting(queuedRan)));
        EXPECT_EQ(pool.queuedCount(), 10);
        EXPECT_EQ(pool.busyCount(), 3);

        if (c.waits) {
            // A waiting destroy needs its own thread: it returns after the blocked tasks end, and
            // they end after this thread opens the gate. Called directly, it would hang the test.
            std::thread destroyer([&] { EXPECT_TRUE(pool.destroy(c.mode)); });
            // Let the running tasks go only once the destroy is under way (and, when it drops
            // the queue, once the workers can no longer take tasks).
            ASSERT_TRUE(eventually([&] {
                return pool.state() == PoolState::Destroying && (c.queuedThatRun > 0 || !pool.isAccepting());
            }));
            blocked.gate.set();
            destroyer.join();
            EXPECT_EQ(pool.state(), PoolState::Idle);
            EXPECT_TRUE(ended.isSignalled());
        } else {
            // Returns while all three tasks still block: it cannot have waited for them.
            EXPECT_TRUE(pool.destroy(c.mode));
            EXPECT_EQ(pool.state(), PoolState::Destroying);
            // While the old workers are still finishing, the pool accepts neither new tasks nor a
            // new create.
            EXPECT_FALSE(pool.post(counting(queuedRan)));
            EXPECT_FALSE(pool.create());
            blocked.gate.set();
            // The end callback is not taken as proof that the state has already changed, so the
            // state is polled separately afterwards.
            ASSERT_TRUE(ended.wait(20000));
            ASSERT_TRUE(eventually([&] { return pool.state() == PoolState::Idle; }));
        }
        EXPECT_EQ(blocked.finished, 3);
        EXPECT_EQ(queuedRan, c.queuedThatRun);
        EXPECT_EQ(pool.threadCount(), 0);
        EXPECT_EQ(pool.queuedCount(), 0);
        EXPECT_TRUE(pool.isEmpty());
    }
}

TEST(WorkerPool, DestroyWaitsForTheTasksThatRun) {
    WorkerPoolTable pool;
    ASSERT_TRUE(pool.create(2, 2));
    BlockedTasks blocked;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(pool.post(blocked.task()));
    blocked.waitUntilStarted(2);
    std::atomic<bool> returned{false};
    std::thread destroyer([&] {
        pool.destroy(0);
        returned = true;
    });
    // Without this wait, returned could be false merely because the destroyer thread had not
    // begun, and the check below would prove nothing.
    ASSERT_TRUE(eventually([&] { return pool.state() == PoolState::Destroying; }));
    EXPECT_FALSE(returned);
    // The second call is refused at once. If it waited as well, this thread could not reach the
    // line that opens the gate.
    EXPECT_FALSE(pool.destroy(0));  // a second destroy while one is in progress
    blocked.gate.set();
    destroyer.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(blocked.finished, 2);
}

TEST(WorkerPool, DestructorDoesNotWaitAndThePoolStillEnds) {
    auto pool = std::make_unique<WorkerPoolTable>();
    // Held by the callback too: the last worker may still be inside set() when the wait returns.
    auto ended = std::make_shared<PoolEvent>(true, false);
    auto exits = std::make_shared<std::atomic<int>>(0);
    pool->setThreadCallbacks({}, [exits] { ++*exits; });
    pool->setPoolCallbacks({}, [ended] { ended->set(); });
    ASSERT_TRUE(pool->create(2, 2));
    BlockedTasks blocked;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(pool->post(blocked.task()));
    blocked.waitUntilStarted(2);
    // These five sit behind two held workers when the pool object goes away. The final count of 0
    // shows that the destructor drops the queue.
    std::atomic<int> queuedRan{0};
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool->post(counting(queuedRan)));

    pool.reset();  // returns with both workers still inside their tasks
    EXPECT_EQ(blocked.finished, 0);
    blocked.gate.set();
    // The running tasks still refer to blocked on this stack, so the test must not return before
    // the pool has ended. Both exit callbacks have run by then, which is why exits can be compared
    // without polling.
    ASSERT_TRUE(ended->wait(20000));
    EXPECT_EQ(*exits, 2);
    EXPECT_EQ(blocked.finished, 2);
    EXPECT_EQ(queuedRan, 0);
}

TEST(WorkerPool, CountersWhileWorkersAreBusyAndTasksQueue) {
    WorkerPoolTable pool;
    ASSERT_TRUE(pool.create(3, 3));
    // Starts at a value that no count can have, so the checks below also show that the call wrote
    // its result.
    int value = -1;
    EXPECT_TRUE(pool.freeCount(value));
    EXPECT_EQ(value, 3);
    EXPECT_TRUE(pool.spareCapacity(value));
    EXPECT_EQ(value, 3);

    BlockedTasks blocked;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(pool.post(blocked.task()));
    blocked.waitUntilStarted(2);
    EXPECT_EQ(pool.idleCount(), 1);
    // The free count is the idle workers less the queued tasks: 1 - 0 = 1 here, and 1 - 1 = 0 once
    // a task is queued behind the pause gate. The return value tells whether any are left.
    EXPECT_TRUE(pool.freeCount(value));
    EXPECT_EQ(value, 1);

    // With the gate shut the last idle worker takes the next task and stops before running
    // it: the task stays counted as queued and covers the idle worker.
    ASSERT_TRUE(pool.pause());
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.post(counting(ran)));
    EXPECT_EQ(pool.idleCount(), 1);
    EXPECT_FALSE(pool.freeCount(value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(pool.spareCapacity(value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(pool.isEmpty());

    ASSERT_TRUE(pool.post(blocked.task()));  // now every worker is spoken for
    ASSERT_TRUE(pool.resume());
    ASSERT_TRUE(eventually([&] { return pool.busyCount() == 3; }));
    EXPECT_EQ(pool.idleCount(), 0);
    EXPECT_FALSE(pool.freeCount(value));

    blocked.gate.set();
    EXPECT_TRUE(pool.destroy(1));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(blocked.finished, 3);
}

TEST(WorkerPool, PauseHoldsTasksUntilResume) {
    WorkerPoolTable pool;
    ASSERT_TRUE(pool.create(2, 2));
    EXPECT_TRUE(pool.waitResumed(0));
    ASSERT_TRUE(pool.pause());
    EXPECT_FALSE(pool.waitResumed(0));
    PoolEvent ran(true, false);
    ASSERT_TRUE(pool.post([&](std::int32_t, std::int32_t) { ran.set(); }));
    // A negative check: the task gets 100 ms in which it must not run. When the pool behaves, this
    // wait takes its full time.
    EXPECT_FALSE(ran.wait(100));
    ASSERT_TRUE(pool.resume());
    EXPECT_TRUE(pool.waitResumed(0));
    EXPECT_TRUE(ran.wait(20000));
    EXPECT_TRUE(pool.destroy());
}

// If destroy left the gate shut, the worker could not run the queued task, and mode 1 would wait
// for it without end.
TEST(WorkerPool, DestroyOpensThePauseGate) {
    WorkerPoolTable pool;
    ASSERT_TRUE(pool.create(1, 1));
    ASSERT_TRUE(pool.pause());
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.post(counting(ran)));
    EXPECT_TRUE(pool.destroy(1));  // returns: the paused worker is let through
    EXPECT_EQ(ran, 1);
}

TEST(WorkerPool, PoolWithoutGateOrTaskDoneEvent) {
    WorkerPoolTable pool;
    // The last two arguments leave out the pause gate and the task-done event. Calls that depend
    // on them then return false at once, while posting and running tasks work as usual.
    ASSERT_TRUE(pool.create(1, 1, 1000, false, false));
    EXPECT_FALSE(pool.pause());
    EXPECT_FALSE(pool.resume());
    EXPECT_FALSE(pool.waitResumed(0));
    EXPECT_FALSE(pool.signalTaskDone());
    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.post(counting(ran)));
    EXPECT_FALSE(pool.waitTaskDone(0));
    EXPECT_TRUE(pool.destroy(1));
    EXPECT_EQ(ran, 1);
}

TEST(WorkerPool, TemporaryWorkersGrowAndRetire) {
    WorkerPoolTable pool;
    std::atomic<int> exits{0};
    pool.setThreadCallbacks({}, [&] { ++exits; });
    // One fixed worker and room for two temporary ones, which may retire after 100 ms without
    // work.
    ASSERT_TRUE(pool.create(1, 3, 100));
    BlockedTasks blocked;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.post(blocked.task()));
    blocked.waitUntilStarted(3);  // only reachable when two temporary workers joined the fixed one
    EXPECT_EQ(pool.threadCount(), 3);
    EXPECT_EQ(pool.busyCount(), 3);

    blocked.gate.set();
    ASSERT_TRUE(eventually([&] { return exits == 2; }));  // both retire after 100 ms idle
    // Polled separately from the exit callbacks, since a callback may run before the worker is
    // taken off the count.
    ASSERT_TRUE(eventually([&] { return pool.threadCount() == 1; }));
    EXPECT_EQ(pool.state(), PoolState::Running);

    std::atomic<int> ran{0};
    ASSERT_TRUE(pool.post(counting(ran)));  // the fixed worker never retires
    EXPECT_TRUE(pool.destroy(1));
    EXPECT_EQ(ran, 1);
    // The two retired temporary workers plus the fixed one, which left during destroy.
    EXPECT_EQ(exits, 3);
}

TEST(WorkerPool, SetMaxThreadsLetsARunningPoolGrow) {
    WorkerPoolTable pool;
    ASSERT_TRUE(pool.create(1, 1, 5000));
    EXPECT_TRUE(pool.setMaxThreads(0));
    EXPECT_EQ(pool.maxThreads(), 1);  // never below the fixed workers
    EXPECT_TRUE(pool.setIdleTimeout(10));
    EXPECT_EQ(pool.idleTimeoutMs(), 100);

    BlockedTasks blocked;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.post(blocked.task()));
    EXPECT_EQ(pool.threadCount(), 1);
    // No task is posted after this call, so raising the limit must itself make the pool look at
    // its queue again. The two waiting tasks need two more workers, and waitUntilStarted(3) would
    // hang if none were added.
    EXPECT_TRUE(pool.setMaxThreads(3));
    blocked.waitUntilStarted(3);
    EXPECT_EQ(pool.threadCount(), 3);
    blocked.gate.set();
    EXPECT_TRUE(pool.destroy());
}

TEST(WorkerPool, WorkerStartFailures) {
    struct Case {
        const char* name;
        int threads;
        std::set<int> failingAttempts;  // 1-based, fixed workers only
        bool managerFails;
        bool created;
        int workers;
        int attempts;
    };
    // Create goes on past failed starts until five come in a row, and needs at least one worker in
    // the end. With attempts 1 to 4 failing, 5 to 8 succeed and leave 4 workers. With 1 to 5
    // failing, it gives up after the fifth. Three failures out of three also end in false, as no
    // worker exists.
    const Case cases[] = {
        {"one failure", 3, {2}, false, true, 2, 3},
        {"four in a row", 8, {1, 2, 3, 4}, false, true, 4, 8},
        {"five in a row end it", 8, {1, 2, 3, 4, 5}, false, false, 0, 5},
        {"all fail", 3, {1, 2, 3}, false, false, 0, 3},
        {"manager fails", 3, {}, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerPoolTable pool;
        std::atomic<int> attempts{0};
        pool.setThreadLauncher([&](PoolThreadKind kind, std::size_t, std::function<void()> body) {
            // Attempts stays 0 in this case, which shows that the manager thread is started before
            // any fixed worker.
            if (kind == PoolThreadKind::Manager && c.managerFails)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            // The counter goes up for fixed workers alone, because && skips the right side for
            // other kinds. The manager's start therefore does not shift the attempt numbers in the
            // table.
            if (kind == PoolThreadKind::Fixed && c.failingAttempts.count(++attempts))
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            return std::thread(std::move(body));
        });
        EXPECT_EQ(pool.create(c.threads, c.threads), c.created);
        EXPECT_EQ(attempts, c.attempts);
        EXPECT_EQ(pool.threadCount(), c.workers);
        if (c.created) {
            EXPECT_EQ(pool.initialThreads(), c.workers);
            std::atomic<int> ran{0};
            for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.post(counting(ran)));
            EXPECT_TRUE(pool.destroy(1));
            EXPECT_EQ(ran, 10);
        }
        EXPECT_EQ(pool.state(), PoolState::Idle);
        // An empty launcher brings back the normal thread start. Without this, the create below
        // would still meet the failing manager in the last case.
        pool.setThreadLauncher({});
        EXPECT_TRUE(pool.create(2, 2));  // a failed create leaves the pool usable
        EXPECT_TRUE(pool.destroy());
    }
}

TEST(WorkerPool, FailedTemporaryStartsStopTheGrowth) {
    WorkerPoolTable pool;
    std::atomic<int> temporaryAttempts{0};
    pool.setThreadLauncher([&](PoolThreadKind kind, std::size_t, std::function<void()> body) {
        if (kind == PoolThreadKind::Temporary) {
            ++temporaryAttempts;
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        return std::thread(std::move(body));
    });
    ASSERT_TRUE(pool.create(1, 4));
    BlockedTasks blocked;
    ASSERT_TRUE(pool.post(blocked.task()));
    blocked.waitUntilStarted(1);
    std::atomic<int> ran{0};
    // The single worker is held, so this task has to queue, and that makes the pool try to add a
    // temporary worker.
    ASSERT_TRUE(pool.post(counting(ran)));
    // After five failed starts the pool lowers its limit from 4 to the one worker it has and stops
    // trying. Waiting for that first makes the attempt count final.
    ASSERT_TRUE(eventually([&] { return pool.maxThreads() == 1; }));
    EXPECT_EQ(temporaryAttempts, 5);
    blocked.gate.set();
    EXPECT_TRUE(pool.destroy(1));
    EXPECT_EQ(ran, 1);
}

TEST(WorkerPool, CallbacksAndTaskHandler) {
    WorkerPoolTable pool;
    std::atomic<int> starts{0}, exits{0}, handled{0}, destroyed{0};
    pool.setThreadCallbacks([&] { ++starts; }, [&] { ++exits; },
                            [&](const PoolTask& task, std::int32_t a, std::int32_t b) {
                                ++handled;
                                task(a * 10, b);
                            });
    // A result of 0 from the first callback lets create go on; the next test returns 1 to cancel
    // it.
    pool.setPoolCallbacks([] { return 0; }, [&] { ++destroyed; });
    ASSERT_TRUE(pool.create(3, 3));
    std::atomic<int> sum{0};
    for (int i = 1; i <= 4; ++i)
        ASSERT_TRUE(pool.post([&](std::int32_t a, std::int32_t) { sum += a; }, i));
    EXPECT_TRUE(pool.destroy(1));
    EXPECT_EQ(handled, 4);
    // The handler passes on ten times the first word: 10 + 20 + 30 + 40 = 100. A task run without
    // the handler would add its plain value and make the sum smaller.
    EXPECT_EQ(sum, 100);
    EXPECT_EQ(starts, 3);
    EXPECT_EQ(exits, 3);
    EXPECT_EQ(destroyed, 1);
}

TEST(WorkerPool, CreatedCallbackCanCancelThePool) {
    WorkerPoolTable pool;
    std::atomic<int> starts{0}, exits{0}, destroyed{0};
    pool.setThreadCallbacks([&] { ++starts; }, [&] { ++exits; });
    pool.setPoolCallbacks([] { return 1; }, [&] { ++destroyed; });
    EXPECT_FALSE(pool.create(2, 2));
    EXPECT_EQ(pool.state(), PoolState::Idle);
    // The workers had already started when the callback cancelled the pool. Create waits for them
    // to leave, so starts, exits and the single end callback can be compared directly.
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(exits, 2);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(pool.threadCount(), 0);
}

TEST(WorkerPool, AThrowingTaskDoesNotEndItsWorker) {
    WorkerPoolTable pool;
    ASSERT_TRUE(pool.create(1, 1));
    ASSERT_TRUE(pool.post([](std::int32_t, std::int32_t) { throw std::runtime_error("task failed"); }));
    std::atomic<int> ran{0};
    // The pool has one worker and cannot grow, so this task runs only if that worker survived the
    // exception.
    ASSERT_TRUE(pool.post(counting(ran)));
    EXPECT_TRUE(pool.destroy(1));
    EXPECT_EQ(ran, 1);
}

TEST(WorkerPool, DestroyFromOwnTaskDoesNotWaitForItself) {
    WorkerPoolTable pool;
    PoolEvent ended(true, false);
    pool.setPoolCallbacks({}, [&] { ended.set(); });
    ASSERT_TRUE(pool.create(2, 2));
    std::atomic<bool> result{false};
    // The calling task is itself one of the workers that destroy would wait for. The call must
    // return true without waiting, and the pool ends after the task has returned.
    ASSERT_TRUE(pool.post([&](std::int32_t, std::int32_t) { result = pool.destroy(0); }));
    ASSERT_TRUE(ended.wait(20000));
    EXPECT_TRUE(result);
    ASSERT_TRUE(eventually([&] { return pool.state() == PoolState::Idle; }));
}

TEST(WorkerPool, WaitTaskDone) {
    WorkerPoolTable pool;
    ASSERT_TRUE(pool.create(1, 1));
    EXPECT_FALSE(pool.waitTaskDone(0));
    // Sets the event by hand, with no task involved. The first wait below uses the signal up, so
    // the second finds nothing.
    EXPECT_TRUE(pool.signalTaskDone());
    EXPECT_TRUE(pool.waitTaskDone(0));
    EXPECT_FALSE(pool.waitTaskDone(0));  // auto-reset

    ASSERT_TRUE(pool.post([](std::int32_t, std::int32_t) {}));
    EXPECT_TRUE(pool.waitTaskDone());

    // A thread waiting without limit wakes when another thread destroys the pool.
    BlockedTasks blocked;
    ASSERT_TRUE(pool.post(blocked.task()));
    blocked.waitUntilStarted(1);
    std::thread waiter([&] { pool.waitTaskDone(); });
    std::thread destroyer([&] { pool.destroy(0); });
    // Joined while the gate is still shut: the blocked task cannot have signalled its end, so it
    // was the destroy that woke the waiter.
    waiter.join();
    blocked.gate.set();
    destroyer.join();
    EXPECT_FALSE(pool.waitTaskDone(0));
}

TEST(WorkerPool, PumpingWaitsRunTheWindowThreadsPump) {
    PoolEvent pumped(true, false);
    std::atomic<int> pumps{0};
    setMessagePump([&] {
        ++pumps;
        pumped.set();
    });
    WorkerPoolTable pool;
    ASSERT_TRUE(pool.create(1, 1));
    // The task can only finish after the window thread's pump ran during the wait.
    ASSERT_TRUE(pool.post([&](std::int32_t, std::int32_t) { pumped.wait(); }));
    // The second argument asks for pumping. Without it the task would wait for the pump and this
    // thread for the task, and neither would go on.
    EXPECT_TRUE(pool.waitTaskDone(kWaitForever, true));
    EXPECT_GE(pumps.load(), 1);

    // destroy on the window thread pumps by default while it waits for the workers.
    pumped.reset();
    // Taken after the reset and before the new task, so the later comparison counts just the pump
    // runs made while destroy waits.
    const int before = pumps.load();
    ASSERT_TRUE(pool.post([&](std::int32_t, std::int32_t) { pumped.wait(); }));
    EXPECT_TRUE(pool.destroy(1));
    EXPECT_GT(pumps.load(), before);
    // The pump refers to local variables of this test and must be removed before they go.
    setMessagePump({});
}

// The engine's typed calls, each DestroyMode with three busy workers and ten queued tasks.
// A queued task's function object is released whether it ran or was dropped (the batch
// runner counts its record loops by what they hold).
TEST(WorkerPool, TypedDestroyModes) {
    struct Case {
        const char* name;
        DestroyMode mode;
        bool runsQueued;
        bool waits;
    };
    const Case cases[] = {{"DropQueued", DestroyMode::DropQueued, false, true},
                          {"RunQueued", DestroyMode::RunQueued, true, true},
                          {"DropQueuedNoWait", DestroyMode::DropQueuedNoWait, false, false},
                          {"RunQueuedNoWait", DestroyMode::RunQueuedNoWait, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkerPool pool;
        PoolEvent ended(true, false);
        pool.setPoolCallbacks({}, [&] { ended.set(); });
        PoolOptions options;
        options.threads = 3;
        options.maxThreads = 3;
        ASSERT_TRUE(pool.create(options));
        EXPECT_EQ(pool.freeCount(), 3);
        EXPECT_EQ(pool.spareCapacity(), 3);
        BlockedTasks blocked;
        // The typed post takes a function without arguments, so the two-word task is wrapped and
        // given zeros that it ignores.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool.post([task = blocked.task()] { task(0, 0); }));
        blocked.waitUntilStarted(3);
        EXPECT_EQ(pool.freeCount(), 0);
        const auto held = std::make_shared<int>(0);
        std::atomic<int> queuedRan{0};
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(pool.post([held, &queuedRan] { ++queuedRan; }));
        // The test's own pointer plus one copy in each of the ten queued tasks. When the pool has
        // ended the count must be back to 1, whether the tasks ran or were dropped.
        EXPECT_EQ(held.use_count(), 11);
        EXPECT_EQ(pool.spareCapacity(), 0);

        if (c.waits) {
            std::thread destroyer([&] { EXPECT_TRUE(pool.destroy(c.mode, PoolWait::Block)); });
            ASSERT_TRUE(eventually([&] {
                return pool.state() == PoolState::Destroying && (c.runsQueued || !pool.isAccepting());
            }));
            blocked.gate.set();
            destroyer.join();
            EXPECT_EQ(pool.state(), PoolState::Idle);
        } else {
            EXPECT_TRUE(pool.destroy(c.mode));  // returns while all three tasks still block
            EXPECT_EQ(pool.state(), PoolState::Destroying);
            EXPECT_FALSE(pool.post([] {}));
            blocked.gate.set();
            ASSERT_TRUE(ended.wait(20000));
            ASSERT_TRUE(eventually([&] { return pool.state() == PoolState::Idle; }));
        }
        EXPECT_EQ(blocked.finished, 3);
        EXPECT_EQ(queuedRan, c.runsQueued ? 10 : 0);
        EXPECT_EQ(held.use_count(), 1) << "every queued task's function object is released";
    }
}

// PoolWait::Block keeps the window thread's pump from running in a create and a destroy that
// wait; PumpMessages (the default) runs it while the destroy waits for a task.
TEST(WorkerPool, TypedWaitsPumpOnlyWhenAsked) {
    std::atomic<int> pumps{0};
    PoolEvent pumped(true, false);
    setMessagePump([&] {
        ++pumps;
        pumped.set();
    });
    WorkerPool pool;
    PoolOptions options;
    options.threads = 2;
    options.wait = PoolWait::Block;
    ASSERT_TRUE(pool.create(options));
    PoolEvent release(true, false);
    ASSERT_TRUE(pool.post([&] { release.wait(); }));
    std::thread releaser([&] {
        // Holds the task for a while so that destroy really has to wait. If the task ended at
        // once, zero pump runs would say little about a blocking wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        release.set();
    });
    EXPECT_TRUE(pool.destroy(DestroyMode::RunQueued, PoolWait::Block));
    releaser.join();
    EXPECT_EQ(pumps.load(), 0);

    // The options still ask for a blocking create, so the pump runs counted below come from the
    // destroy.
    ASSERT_TRUE(pool.create(options));
    ASSERT_TRUE(pool.post([&] { pumped.wait(); }));  // finishes only once the pump ran
    EXPECT_TRUE(pool.destroy(DestroyMode::RunQueued));
    EXPECT_GE(pumps.load(), 1);
    setMessagePump({});
}

TEST(WorkerPool, CreateAndDestroyCycleMany) {
    WorkerPoolTable pool;
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(pool.create(4, 6, 100));
        std::atomic<int> ran{0};
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(pool.post(counting(ran)));
        // Even rounds use mode 1 and wait, odd rounds use mode 3 and return while tasks may still
        // be queued. That is why the count is checked in even rounds alone.
        ASSERT_TRUE(pool.destroy(round % 2 == 0 ? 1 : 3));
        if (round % 2 == 0) {
            EXPECT_EQ(ran, 40);
        }
        // In odd rounds the tasks still refer to ran, which goes away at the end of the round.
        // Waiting for Idle keeps it valid for them, and the next create would be refused before
        // that state.
        ASSERT_TRUE(eventually([&] { return pool.state() == PoolState::Idle; }));
    }
}

}  // namespace
}  // namespace tarvo
