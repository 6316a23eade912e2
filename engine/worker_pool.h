#pragma once
// A pool of worker threads fed from one task queue. Besides its fixed workers the pool grows
// by temporary workers (started by a manager thread when more work is queued than workers
// exist, up to maxThreads); a temporary worker retires after idleTimeoutMs without a task.
//
// One WorkerPool object can be created and destroyed any number of times. State changes go
// through one compare-exchange, so a second create or destroy racing the first fails instead
// of interfering; counters are atomics and all operations may be called from any thread.
// The threads hold the pool's shared state themselves, so a destroy that does not wait
// (modes 2 and 3, and the destructor) leaves nothing behind that points at a freed object:
// the last worker to end cleans up.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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
// Starts a thread running body, like the std::thread constructor (which it is by default);
// throws std::system_error when no thread can be started. std::thread has no stack-size
// setting, so the default launcher uses the system's; a replacement receives the pool's size.
using PoolThreadLauncher =
    std::function<std::thread(PoolThreadKind kind, std::size_t stackSize, std::function<void()> body)>;

class WorkerPool {
public:
    static constexpr int kDefaultThreads = 5;
    static constexpr int kDefaultIdleTimeoutMs = 10000;
    static constexpr int kMinIdleTimeoutMs = 100;

    WorkerPool();
    // Destroys a running pool in mode 2 (queued tasks dropped, running ones finish on their own).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Starts threads fixed workers (at least 1) and the manager. maxThreads below threads is
    // raised to threads; idleTimeoutMs below 100 becomes 100. pumpMessages: keep the window's
    // messages flowing while waiting for each worker to start (default: when called on the
    // window thread). True when the pool runs with at least one worker; false when the pool
    // was not Idle or no worker could be started.
    bool create(int threads = kDefaultThreads, int maxThreads = 0, int idleTimeoutMs = kDefaultIdleTimeoutMs,
                bool withTaskDone = true, bool withPauseGate = true, std::size_t stackSize = 0,
                std::optional<bool> pumpMessages = std::nullopt);

    // Ends the pool. Mode 0 drops queued tasks, 1 runs them first; both wait until every worker
    // has ended. Modes 2 and 3 do the same without waiting. Other modes count as 0. A task that
    // is running is never interrupted. True when nothing was running or the pool was destroyed;
    // false when another create or destroy is in progress. Called from one of the pool's own
    // tasks, modes 0 and 1 do not wait (they would wait for themselves).
    bool destroy(int mode = 0, std::optional<bool> pumpMessages = std::nullopt);

    // Pause gate: paused workers stop before their next task. These fail unless the pool is
    // Running and was created with the gate.
    bool pause();
    bool resume();
    bool waitResumed(std::int64_t timeoutMs = kWaitForever);

    // Queues a task; false when the pool is not Running (nothing is queued then).
    bool post(PoolTask task, std::int32_t data1 = 0, std::int32_t data2 = 0);

    // True when a task finished (or signalTaskDone was called) within the time. Fails at once
    // unless the pool is Running and was created with the taskDone event, and also ends with
    // false once the pool stops running. Destroy signals it so that a waiter wakes.
    bool waitTaskDone(std::int64_t timeoutMs = kWaitForever, bool pumpMessages = false);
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
    // value = threadCount − busyCount − queuedCount; true when above 0 (value 0 otherwise).
    bool freeCount(int& value) const;
    // value = maxThreads − busyCount − queuedCount; true when above 0 (value 0 otherwise).
    bool spareCapacity(int& value) const;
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

private:
    std::shared_ptr<Core> core_;
};

}  // namespace tarvo
