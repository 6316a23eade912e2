#pragma once
// A pool of worker threads fed from one task queue. Besides its fixed workers the pool grows
// by temporary workers (started by a manager thread when more work is queued than workers
// exist, up to maxThreads); a temporary worker retires after idleTimeoutMs without a task.
//
// One WorkerPool object can be created and destroyed any number of times. State changes go
// through one compare-exchange, so a second create or destroy racing the first fails instead
// of interfering; counters are atomics and all operations may be called from any thread.
// The threads hold the pool's shared state themselves, so a destroy that does not wait
// (the NoWait modes, and the destructor) leaves nothing behind that points at a freed object:
// the last worker to end cleans up.
//
// This is the engine's API; WorkerPoolTable (engine/worker_pool_table.h) lays the same pool
// out as an operation table (numbered destroy modes, positional create flags) for its tests.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "engine/pumping_sleep.h"

namespace tarvo {

enum class PoolState : std::int32_t {
    Idle = 0,        // not started; create is allowed
    Running = 1,     // threads exist and tasks may be posted
    Creating = 2,
    Destroying = 3,
};

// A task procedure, called with the two data words it was posted with.
using PoolTask = std::function<void(std::int32_t data1, std::int32_t data2)>;
// When set, every task is passed to it instead of being called directly.
using PoolTaskHandler = std::function<void(const PoolTask& task, std::int32_t data1, std::int32_t data2)>;
using PoolThreadCallback = std::function<void()>;
// Called at the end of a successful create; a non-zero result cancels the pool.
using PoolCreatedCallback = std::function<int()>;
using PoolDestroyedCallback = std::function<void()>;

enum class PoolThreadKind { Manager, Fixed, Temporary };

// How a destroy treats the tasks still queued, and whether it waits for the workers to end.
// A task that is running is never interrupted.
enum class DestroyMode {
    DropQueued,        // queued tasks are dropped; returns once every worker has ended
    RunQueued,         // queued tasks run first; returns once every worker has ended
    DropQueuedNoWait,  // as DropQueued, returning at once: the last worker finishes the shutdown
    RunQueuedNoWait,   // as RunQueued, returning at once
};

// What a waiting call does on the window thread (the thread that installed the message pump):
// keep its messages flowing, or block it. On every other thread both are a plain wait.
enum class PoolWait { PumpMessages, Block };
// Starts a thread running body, like the std::thread constructor (which it is by default);
// throws std::system_error when no thread can be started. std::thread has no stack-size
// setting, so the default launcher uses the system's; a replacement receives the pool's size.
using PoolThreadLauncher =
    std::function<std::thread(PoolThreadKind kind, std::size_t stackSize, std::function<void()> body)>;

struct PoolOptions;

class WorkerPool {
public:
    static constexpr int kDefaultThreads = 5;
    static constexpr int kDefaultIdleTimeoutMs = 10000;
    static constexpr int kMinIdleTimeoutMs = 100;

    WorkerPool();
    // Destroys a running pool with DropQueuedNoWait (running tasks finish on their own).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts options.threads fixed workers and the manager (see PoolOptions for the limits).
    // While each worker starts, options.wait applies. True when the pool runs with at least one
    // worker; false when the pool was not Idle or no worker could be started.
    bool create(const PoolOptions& options);

    // Ends the pool as mode says. True when nothing was running or the pool was destroyed;
    // false when another create or destroy is in progress. Called from one of the pool's own
    // tasks, the waiting modes do not wait (they would wait for themselves).
    bool destroy(DestroyMode mode, PoolWait wait = PoolWait::PumpMessages);

    // Pause gate: paused workers stop before their next task. These fail unless the pool is
    // Running and was created with the gate.
    bool pause();
    bool resume();
    bool waitResumed(std::int64_t timeoutMs = kWaitForever);

    // Queues a task; false when the pool is not Running (nothing is queued then). The task's
    // function object (and whatever it holds) is released once it has run or was dropped.
    bool post(std::function<void()> task);

    // True when a task finished (or signalTaskDone was called) within the time. Fails at once
    // unless the pool is Running and was created with the taskDone event, and also ends with
    // false once the pool stops running. Destroy signals it so that a waiter wakes.
    bool waitTaskDone(std::int64_t timeoutMs, PoolWait wait);
    bool signalTaskDone();

    PoolState state() const;
    int threadCount() const;     // workers that exist now
    int initialThreads() const;  // fixed workers
    int maxThreads() const;
    int busyCount() const;
    int queuedCount() const;
    int idleTimeoutMs() const;
    std::size_t stackSize() const;
    int idleCount() const;  // threadCount − busyCount
    // Workers without a task: threadCount − busyCount − queuedCount, at least 0.
    int freeCount() const;
    // Room to grow into: maxThreads − busyCount − queuedCount, at least 0.
    int spareCapacity() const;
    bool isEmpty() const;  // nothing queued and nothing running
    // True while workers may take tasks; a destroy that drops queued tasks clears it first.
    bool isAccepting() const;

    // These fail unless the pool is Running.
    bool setMaxThreads(int count);       // not below initialThreads; wakes the manager when growth is due
    bool setIdleTimeout(int milliseconds);  // at least 100
    bool setStackSize(std::size_t bytes);   // 1..8191 -> 8192, larger rounded down to 8192s, 0 = default

    // Each given (non-empty) callback replaces the one held; empty ones leave it unchanged.
    // Thread callbacks run on the worker thread as it starts and as it ends; the destroyed
    // callback runs on whichever thread finishes the shutdown (the destroyer or the last worker).
    void setThreadCallbacks(PoolThreadCallback onStart = {}, PoolThreadCallback onExit = {},
                            PoolTaskHandler taskHandler = {});
    void setPoolCallbacks(PoolCreatedCallback onCreated = {}, PoolDestroyedCallback onDestroyed = {});
    // Replaces how threads are started (empty: std::thread). Takes effect for threads started later.
    void setThreadLauncher(PoolThreadLauncher launcher);

    struct Core;

protected:
    // Queues a task with its two data words (what a task handler receives).
    bool postWithWords(PoolTask task, std::int32_t data1, std::int32_t data2);

private:
    std::shared_ptr<Core> core_;
};

// The shape of a pool, given to WorkerPool::create.
struct PoolOptions {
    int threads = WorkerPool::kDefaultThreads;  // fixed workers, at least 1
    int maxThreads = 0;                         // with temporary workers; below threads: threads
    // A temporary worker's idle time before it ends; below 100 it is 100.
    int idleTimeoutMs = WorkerPool::kDefaultIdleTimeoutMs;
    bool taskDoneEvent = true;  // offer waitTaskDone / signalTaskDone
    bool pauseGate = true;      // offer pause / resume
    // 0: the system's; 1..8191 -> 8192; larger rounded down to 4096s.
    std::size_t stackSize = 0;
    PoolWait wait = PoolWait::PumpMessages;  // while each worker starts
};

}  // namespace tarvo
