/*
 * Runs posted tasks on a group of threads that grows under load and shrinks when idle. create
 * starts a manager thread and then the fixed workers one after another; posting puts a packet in
 * the shared queue, and whichever worker takes it runs it. When busy and queued tasks outnumber
 * the live threads, the manager is woken to add temporary workers. Shutdown ends the manager
 * first, then queues one exit packet per live worker, and the last worker to leave empties the
 * pool. The state runs from Idle through Creating, Running and Destroying back to Idle and decides
 * which calls are accepted.
 */
#include "engine/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include "engine/pool_event.h"

namespace tarvo {
namespace {

constexpr int kMaxStartFailuresInRow = 4;  // one more failure in a row ends the attempts
constexpr int kExitPumpEvery = 128;        // exit packets posted between two pump runs
// Longest single wait of a waitTaskDone that does not pump, and so the longest it takes to notice
// that the pool has stopped running.
constexpr std::int64_t kStateCheckMs = 100;

// A queued task, or the exit packet that tells one worker to end.
struct Packet {
    PoolTask task;
    std::int32_t data1 = 0;
    std::int32_t data2 = 0;
    bool exit = false;
};

// The pool's task queue: unbounded, one packet per take.
class PacketQueue {
public:
    bool push(Packet packet) {
        try {
            std::lock_guard lock(mutex_);
            packets_.push_back(std::move(packet));
        } catch (const std::exception&) {
            return false;
        }
        // Notified after the lock is released, so that the woken worker does not run straight into
        // a held mutex.
        available_.notify_one();
        return true;
    }

    // Waits up to timeoutMs (negative: no limit) for a packet.
    bool take(Packet& packet, std::int64_t timeoutMs) {
        std::unique_lock lock(mutex_);
        // Tested under the lock before and after waiting, so a packet pushed before the wait began
        // is found and a spurious wake-up does not reach front() on an empty queue.
        const auto ready = [this] { return !packets_.empty(); };
        if (timeoutMs < 0)
            available_.wait(lock, ready);
        else if (!available_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready))
            return false;
        packet = std::move(packets_.front());
        packets_.pop_front();
        return true;
    }

    void clear() {
        // Releasing a task can run foreign destructors. One that posts to the same queue would
        // block for good on the mutex if it ran under the lock.
        std::deque<Packet> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(packets_);
        }
        // The dropped tasks (and whatever they hold) are released outside the lock.
    }

private:
    std::mutex mutex_;
    std::condition_variable available_;
    std::deque<Packet> packets_;
};

// Treated as an immutable set: a change builds a new one, and a thread that is using the old one
// keeps it alive through its shared pointer.
struct Callbacks {
    PoolThreadCallback onThreadStart;
    PoolThreadCallback onThreadExit;
    PoolTaskHandler taskHandler;
    PoolCreatedCallback onCreated;
    PoolDestroyedCallback onDestroyed;
    PoolThreadLauncher launcher;
};

}  // namespace

// Everything the threads share. It outlives the WorkerPool object for as long as a thread of
// the pool still runs.
struct WorkerPool::Core {
    std::atomic<std::int32_t> state{static_cast<std::int32_t>(PoolState::Idle)};
    std::atomic<int> queuedCount{0};
    std::atomic<int> busyCount{0};
    // Raised and lowered by the workers themselves; the one that brings it down to 0 does the
    // final cleanup.
    std::atomic<int> aliveCount{0};
    // 1 while workers may run tasks. With any other value a worker drops the next packet it takes
    // and ends.
    std::atomic<int> accepting{0};
    std::atomic<int> initialThreads{0};
    std::atomic<int> maxThreads{0};
    std::atomic<int> idleTimeoutMs{kDefaultIdleTimeoutMs};
    std::atomic<std::size_t> stackSize{0};
    std::atomic<bool> hasTaskDone{false};
    std::atomic<bool> hasPauseGate{false};
    // True while a destroyer will wait for the last worker; modes 2 and 3 clear it, and the
    // last worker then finishes the shutdown itself.
    std::atomic<bool> destroyerWaits{false};

    // Made once and reset to their initial states by every create, so that no thread ever
    // sees an event object replaced under it.
    PoolEvent taskDone{false, false};
    PoolEvent pauseGate{true, true};
    PoolEvent startedOrDone{false, false};
    PoolEvent managerWake{false, false};
    PacketQueue queue;
    std::thread manager;  // touched only by create and destroy

    std::mutex callbacksMutex;
    std::shared_ptr<const Callbacks> callbacks = std::make_shared<const Callbacks>();

    ~Core() {
        // Destroying a std::thread that is still joinable would terminate the process.
        if (manager.joinable()) manager.detach();
    }

    PoolState currentState() const { return static_cast<PoolState>(state.load()); }
    void setState(PoolState value) { state.store(static_cast<std::int32_t>(value)); }
    // One atomic step, so of several threads asking for the same change only one gets true and
    // goes on with the work behind it.
    bool changeState(PoolState from, PoolState to) {
        auto expected = static_cast<std::int32_t>(from);
        return state.compare_exchange_strong(expected, static_cast<std::int32_t>(to));
    }

    // The lock covers only the copying of the pointer. Callbacks then run without it and may
    // themselves set new callbacks.
    std::shared_ptr<const Callbacks> currentCallbacks() {
        std::lock_guard lock(callbacksMutex);
        return callbacks;
    }

    template <typename Change>
    void changeCallbacks(Change change) {
        std::lock_guard lock(callbacksMutex);
        auto next = std::make_shared<Callbacks>(*callbacks);
        change(*next);
        callbacks = std::move(next);
    }

    // Asks whether there is more work than threads. With 4 alive, 4 busy, 1 queued and a maximum
    // of 8 the surplus is 1, so growth is due; with 2 busy and 2 queued it is 0. The counters are
    // read one by one, so the answer is an estimate.
    bool growthDue() const {
        const int alive = aliveCount.load();
        return alive < maxThreads.load() && busyCount.load() + queuedCount.load() - alive > 0;
    }
};

namespace {

using Core = WorkerPool::Core;

// The pool whose task the current thread runs, so that destroy can tell it is called from one.
thread_local const Core* tCurrentPool = nullptr;

// Declared ahead because startThread binds both, while managerMain calls startThread in turn.
void workerMain(const std::shared_ptr<Core>& core, bool temporary);
void managerMain(const std::shared_ptr<Core>& core);

// Starts one thread of the pool; the manager's thread is kept, workers are detached (they are
// counted by aliveCount and hold the pool's state themselves).
bool startThread(const std::shared_ptr<Core>& core, PoolThreadKind kind) {
    // The body holds its own shared pointer to the core, which keeps the core alive until the
    // thread has ended, even after the WorkerPool object is gone.
    std::function<void()> body;
    if (kind == PoolThreadKind::Manager)
        body = [core] { managerMain(core); };
    else
        body = [core, temporary = kind == PoolThreadKind::Temporary] { workerMain(core, temporary); };
    try {
        const auto callbacks = core->currentCallbacks();
        std::thread thread = callbacks->launcher ? callbacks->launcher(kind, core->stackSize.load(), std::move(body))
                                                 : std::thread(std::move(body));
        // A launcher reports failure by returning an empty thread or by throwing a standard
        // exception; both give false.
        if (!thread.joinable()) return false;
        if (kind == PoolThreadKind::Manager)
            core->manager = std::move(thread);
        else
            thread.detach();
        // For a worker, true means started but not yet counted: callers wait for startedOrDone
        // before they rely on aliveCount.
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void runTask(const std::shared_ptr<Core>& core, const Packet& packet) {
    const auto callbacks = core->currentCallbacks();
    try {
        // A task handler gets the packet even when its task is empty. Without a handler an empty
        // task does nothing, yet it still passes through the counters as a finished one.
        if (callbacks->taskHandler)
            callbacks->taskHandler(packet.task, packet.data1, packet.data2);
        else if (packet.task)
            packet.task(packet.data1, packet.data2);
    } catch (...) {
        // A failing task must not take its worker (and the whole process) down with it.
    }
}

// An exception that left a thread's main function would terminate the process, so those of the
// callback end here.
void callQuietly(const std::function<void()>& callback) {
    if (!callback) return;
    try {
        callback();
    } catch (...) {
    }
}

void finishShutdown(const std::shared_ptr<Core>& core) {
    // onDestroyed runs while the state is still Destroying, so a create from inside it is refused;
    // only the next line makes the pool usable again.
    callQuietly(core->currentCallbacks()->onDestroyed);
    core->setState(PoolState::Idle);
}

// The last worker to end: empties the pool and either hands over to the waiting destroyer or,
// when no one waits, ends the pool itself.
void lastWorkerCleanup(const std::shared_ptr<Core>& core) {
    // Everything is cleared before the handover or the change to Idle. After either, a new create
    // may already be using the same queue and counters, and a late reset would wipe its work. Exit
    // packets that no worker took go here too.
    core->queue.clear();
    core->accepting.store(0);
    core->busyCount.store(0);
    core->queuedCount.store(0);
    core->aliveCount.store(0);
    if (core->destroyerWaits.load()) {
        core->startedOrDone.set();
        return;
    }
    finishShutdown(core);
}

void workerMain(const std::shared_ptr<Core>& core, bool temporary) {
    // Counted before the event is set, because the starting thread reads aliveCount as soon as its
    // wait returns.
    core->aliveCount.fetch_add(1);
    core->startedOrDone.set();
    callQuietly(core->currentCallbacks()->onThreadStart);
    tCurrentPool = core.get();

    for (;;) {
        Packet packet;
        // Read anew in each round, so a changed idle timeout applies from the worker's next wait.
        const std::int64_t timeout = temporary ? core->idleTimeoutMs.load() : kWaitForever;
        if (!core->queue.take(packet, timeout)) break;  // a temporary worker's idle time ran out
        // A pause holds the worker with the packet already in hand. The task still counts as
        // queued, and tasks that are already running are not stopped.
        if (core->hasPauseGate.load()) core->pauseGate.wait();
        // Checked after the gate, so that a shutdown during the pause is noticed. A real task in
        // hand is then dropped unrun, and its place in queuedCount is cleared by the last worker.
        if (core->accepting.load() != 1 || packet.exit) break;

        // Busy goes up before queued goes down, so the task briefly counts twice. In the other
        // order isEmpty could see two zeros while a task is about to run.
        core->busyCount.fetch_add(1);
        core->queuedCount.fetch_sub(1);
        runTask(core, packet);
        packet = Packet();  // release what the task holds before it counts as done
        // fetch_sub returns the old value; less 1 it is the number of workers still busy.
        const int busyAfter = core->busyCount.fetch_sub(1) - 1;
        if (core->hasTaskDone.load()) core->taskDone.set();
        // Takes effect after setMaxThreads has lowered the limit. With a limit of 4 and 6 busy,
        // the temporary workers that finish and leave 5 and then 4 busy end; the one that leaves 3
        // stays.
        if (temporary && busyAfter >= core->maxThreads.load()) break;
    }

    tCurrentPool = nullptr;
    // Called before the worker is taken off aliveCount, so the exit callbacks of the workers have
    // returned by the time onDestroyed runs.
    callQuietly(core->currentCallbacks()->onThreadExit);
    if (core->aliveCount.fetch_sub(1) == 1) lastWorkerCleanup(core);
}

void managerMain(const std::shared_ptr<Core>& core) {
    // The state is still Creating when this thread starts. Without this first wait the loop
    // condition could fail at once and the pool would never grow.
    core->managerWake.wait();
    int failuresInRow = 0;
    while (core->currentState() == PoolState::Running) {
        if (core->growthDue()) {
            if (startThread(core, PoolThreadKind::Temporary)) {
                failuresInRow = 0;
                // The new worker must have counted itself before growthDue is asked again, or the
                // same load would start further threads.
                core->startedOrDone.wait();
            } else if (++failuresInRow > kMaxStartFailuresInRow) {
                // Reached at the fifth failure in a row. With the limit at the live count
                // growthDue is false and the manager sleeps; setMaxThreads can raise the limit
                // again.
                core->maxThreads.store(core->aliveCount.load());  // stop growing
            }
        } else {
            core->managerWake.wait();
        }
        // A paused pool does not grow. Shutdown opens the gate, so the manager cannot be stuck
        // here.
        if (core->hasPauseGate.load()) core->pauseGate.wait();
    }
}

bool waitsForWorkers(DestroyMode mode) { return mode == DestroyMode::DropQueued || mode == DestroyMode::RunQueued; }
bool dropsQueued(DestroyMode mode) { return mode == DestroyMode::DropQueued || mode == DestroyMode::DropQueuedNoWait; }

// Pumping is only ever done on the window thread.
bool pumpsHere(PoolWait wait) { return wait == PoolWait::PumpMessages && isPumpThread(); }

// Destroy after the state has become Destroying.
bool shutdown(const std::shared_ptr<Core>& core, DestroyMode mode, bool pump) {
    // The state is already Destroying, so a manager released from either wait leaves its loop and
    // can be joined.
    core->managerWake.set();
    core->pauseGate.set();
    // Must come before aliveCount is read below: once the manager has ended no worker is added,
    // and the exit packets are enough for all.
    if (core->manager.joinable()) core->manager.join();

    const bool waitForWorkers = waitsForWorkers(mode);
    // startedOrDone announces both a started worker and the end of the last one. The zero wait
    // uses up a leftover start signal, so that the long wait below is not ended by it. Without a
    // waiter, the last worker is told to finish the shutdown itself.
    if (waitForWorkers)
        core->startedOrDone.wait(0);
    else
        core->destroyerWaits.store(false);
    if (core->hasTaskDone.load()) core->taskDone.set();
    // When queued tasks are to run, accepting stays 1; the queue is first in, first out, so the
    // exit packets come up behind the tasks already waiting.
    if (dropsQueued(mode)) core->accepting.store(0);

    const int workers = core->aliveCount.load();
    // Each worker ends on a single exit packet. If a temporary one times out meanwhile its packet
    // is left over, which does no harm, as lastWorkerCleanup clears the queue.
    for (int i = 1; i <= workers; ++i) {
        Packet exitPacket;
        exitPacket.data1 = -1;
        exitPacket.data2 = -1;
        exitPacket.exit = true;
        core->queue.push(std::move(exitPacket));
        if (pump && i % kExitPumpEvery == 0) processPendingMessages();
    }
    // The pool is still Destroying at this return and becomes Idle when its last worker ends.
    if (!waitForWorkers) return true;

    core->startedOrDone.wait(kWaitForever, pump);
    // In the waiting modes onDestroyed therefore runs on the thread that called destroy, not on a
    // worker.
    finishShutdown(core);
    return true;
}

int atLeast(int value, int floor) { return value < floor ? floor : value; }

}  // namespace

WorkerPool::WorkerPool() : core_(std::make_shared<Core>()) {}

// Does not wait for running tasks: they go on after the object is gone, while tasks still queued
// are dropped. The manager is joined even so.
WorkerPool::~WorkerPool() { destroy(DestroyMode::DropQueuedNoWait); }

bool WorkerPool::create(const PoolOptions& options) {
    Core& c = *core_;
    if (!c.changeState(PoolState::Idle, PoolState::Creating)) return false;
    const bool pump = pumpsHere(options.wait);

    const int fixed = atLeast(options.threads, 1);
    c.initialThreads.store(fixed);
    // The maximum never lies below the fixed count: 4 threads with a maximum of 2 give 4.
    c.maxThreads.store(atLeast(options.maxThreads, fixed));
    c.idleTimeoutMs.store(atLeast(options.idleTimeoutMs, kMinIdleTimeoutMs));
    const std::size_t stackSize = options.stackSize;
    // 0 stays 0, small sizes become 8192 and others are rounded down to a multiple of 4096, so
    // 13000 gives 12288. Only a launcher receives the value; a plain std::thread takes no stack
    // size.
    if (stackSize == 0)
        c.stackSize.store(0);
    else
        c.stackSize.store(stackSize > 8191 ? stackSize / 4096 * 4096 : 8192);

    // A fresh start: events in their initial states, an empty queue, zero counters.
    c.hasTaskDone.store(options.taskDoneEvent);
    c.hasPauseGate.store(options.pauseGate);
    c.taskDone.reset();
    c.pauseGate.set();
    c.startedOrDone.reset();
    c.managerWake.reset();
    c.queue.clear();
    c.destroyerWaits.store(true);
    c.aliveCount.store(0);
    c.busyCount.store(0);
    c.queuedCount.store(0);
    // Must be 1 before the first worker starts, as a worker ends at its first packet otherwise.
    c.accepting.store(1);

    if (!startThread(core_, PoolThreadKind::Manager)) {
        c.accepting.store(0);
        c.setState(PoolState::Idle);
        return false;
    }

    int failuresInRow = 0;
    // A failed start uses up its attempt, so the pool may come up with fewer workers than asked
    // for.
    for (int attempt = 0; attempt < fixed; ++attempt) {
        if (startThread(core_, PoolThreadKind::Fixed)) {
            failuresInRow = 0;
            c.startedOrDone.wait(kWaitForever, pump);
        } else if (++failuresInRow > kMaxStartFailuresInRow) {
            break;
        }
    }

    if (c.aliveCount.load() == 0) {
        c.queue.clear();
        // The manager still sleeps in its first wait. Woken while the state is Creating, it skips
        // its loop and ends, so the join returns.
        c.managerWake.set();
        c.manager.join();
        c.accepting.store(0);
        c.setState(PoolState::Idle);
        return false;
    }

    // The number that really started becomes the lower bound for setMaxThreads.
    c.initialThreads.store(c.aliveCount.load());
    if (c.maxThreads.load() < c.initialThreads.load()) c.maxThreads.store(c.initialThreads.load());
    const auto onCreated = c.currentCallbacks()->onCreated;
    int cancel = 0;
    if (onCreated) {
        try {
            cancel = onCreated();
        } catch (...) {
            cancel = 1;
        }
    }
    // The state skips Running, so no task can have been posted. A cancelled create still waits for
    // its workers and ends with onDestroyed.
    if (cancel != 0) {
        c.setState(PoolState::Destroying);
        shutdown(core_, DestroyMode::DropQueued, pump);
        return false;
    }
    c.setState(PoolState::Running);
    return true;
}

bool WorkerPool::destroy(DestroyMode mode, PoolWait wait) {
    Core& c = *core_;
    // A pool that is already Idle counts as destroyed and gives true; one that another thread is
    // creating or destroying gives false.
    if (!c.changeState(PoolState::Running, PoolState::Destroying)) return c.currentState() == PoolState::Idle;
    // A task that waited for all workers would wait for its own and never return, so the mode
    // becomes its counterpart without waiting.
    if (tCurrentPool == &c && waitsForWorkers(mode))
        mode = dropsQueued(mode) ? DestroyMode::DropQueuedNoWait : DestroyMode::RunQueuedNoWait;
    return shutdown(core_, mode, pumpsHere(wait));
}

bool WorkerPool::pause() {
    const Core& c = *core_;
    if (c.currentState() != PoolState::Running || !c.hasPauseGate.load()) return false;
    return core_->pauseGate.reset();
}

bool WorkerPool::resume() {
    const Core& c = *core_;
    if (c.currentState() != PoolState::Running || !c.hasPauseGate.load()) return false;
    return core_->pauseGate.set();
}

bool WorkerPool::waitResumed(std::int64_t timeoutMs) {
    const Core& c = *core_;
    if (c.currentState() != PoolState::Running || !c.hasPauseGate.load()) return false;
    // False can thus mean that the time ran out as well as that the pool is not running or has no
    // gate.
    return c.pauseGate.wait(timeoutMs);
}

bool WorkerPool::post(std::function<void()> task) {
    // An empty task is queued all the same, because a task handler may work from the packet alone.
    if (!task) return postWithWords(PoolTask(), 0, 0);
    return postWithWords([task = std::move(task)](std::int32_t, std::int32_t) { task(); }, 0, 0);
}

bool WorkerPool::postWithWords(PoolTask task, std::int32_t data1, std::int32_t data2) {
    Core& c = *core_;
    if (c.currentState() != PoolState::Running) return false;
    // Counted before the push: a worker may take the packet and lower the count before push
    // returns, which would bring it below zero.
    c.queuedCount.fetch_add(1);
    if (!c.queue.push(Packet{std::move(task), data1, data2, false})) {
        c.queuedCount.fetch_sub(1);
        return false;
    }
    if (c.growthDue()) c.managerWake.set();
    return true;
}

bool WorkerPool::waitTaskDone(std::int64_t timeoutMs, PoolWait wait) {
    const Core& c = *core_;
    if (c.currentState() != PoolState::Running || !c.hasTaskDone.load()) return false;
    const bool pump = pumpsHere(wait);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Waits in slices so that a pool that stopped running cannot leave the caller waiting.
        std::int64_t slice = pump ? kPumpSliceMs : kStateCheckMs;
        if (timeoutMs >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start).count();
            // Shortens the last slice to the time left: 250 ms without pumping is waited as 100,
            // 100 and 50. Past the limit the slice is 0, so the event is still looked at once.
            slice = std::min<std::int64_t>(slice, std::max<std::int64_t>(0, timeoutMs - spent));
        }
        if (c.taskDone.wait(slice)) return true;
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeoutMs))
            return false;
        if (c.currentState() != PoolState::Running) return false;
        if (pump) processPendingMessages();
    }
}

bool WorkerPool::signalTaskDone() {
    const Core& c = *core_;
    if (c.currentState() != PoolState::Running || !c.hasTaskDone.load()) return false;
    // Releases a waitTaskDone caller without any task having finished.
    return core_->taskDone.set();
}

PoolState WorkerPool::state() const { return core_->currentState(); }
int WorkerPool::threadCount() const { return core_->aliveCount.load(); }
int WorkerPool::initialThreads() const { return core_->initialThreads.load(); }
int WorkerPool::maxThreads() const { return core_->maxThreads.load(); }
int WorkerPool::busyCount() const { return core_->busyCount.load(); }
int WorkerPool::queuedCount() const { return core_->queuedCount.load(); }
int WorkerPool::idleTimeoutMs() const { return core_->idleTimeoutMs.load(); }
std::size_t WorkerPool::stackSize() const { return core_->stackSize.load(); }
int WorkerPool::idleCount() const { return core_->aliveCount.load() - core_->busyCount.load(); }

int WorkerPool::freeCount() const {
    // Threads left once the queued tasks are taken: 8 alive, 3 busy and 2 queued give 3. A backlog
    // would make it negative, hence the floor of 0.
    return std::max(0, core_->aliveCount.load() - core_->busyCount.load() - core_->queuedCount.load());
}

int WorkerPool::spareCapacity() const {
    // Tasks that can still be posted before the maximum number of threads is used up, including
    // threads not started yet.
    return std::max(0, core_->maxThreads.load() - core_->busyCount.load() - core_->queuedCount.load());
}

// Queued is read first to match workerMain, which raises busy before it lowers queued; a task
// being picked up then shows in one of the two.
bool WorkerPool::isEmpty() const { return core_->queuedCount.load() == 0 && core_->busyCount.load() == 0; }

bool WorkerPool::isAccepting() const { return core_->accepting.load() == 1; }

bool WorkerPool::setMaxThreads(int count) {
    Core& c = *core_;
    if (c.currentState() != PoolState::Running) return false;
    // Lowering the limit stops no thread at once: temporary workers leave after a task or when
    // their idle time runs out.
    c.maxThreads.store(atLeast(count, c.initialThreads.load()));
    if (c.growthDue()) c.managerWake.set();
    return true;
}

bool WorkerPool::setIdleTimeout(int milliseconds) {
    Core& c = *core_;
    if (c.currentState() != PoolState::Running) return false;
    c.idleTimeoutMs.store(atLeast(milliseconds, kMinIdleTimeoutMs));
    return true;
}

bool WorkerPool::setStackSize(std::size_t bytes) {
    Core& c = *core_;
    if (c.currentState() != PoolState::Running) return false;
    if (bytes == 0)
        c.stackSize.store(0);
    else
        c.stackSize.store(bytes < 8192 ? 8192 : bytes / 8192 * 8192);
    return true;
}

void WorkerPool::setThreadCallbacks(PoolThreadCallback onStart, PoolThreadCallback onExit,
                                    PoolTaskHandler taskHandler) {
    core_->changeCallbacks([&](Callbacks& callbacks) {
        // An empty argument leaves the callback as it was, so a callback once set can be replaced
        // here but not removed.
        if (onStart) callbacks.onThreadStart = std::move(onStart);
        if (onExit) callbacks.onThreadExit = std::move(onExit);
        if (taskHandler) callbacks.taskHandler = std::move(taskHandler);
    });
}

void WorkerPool::setPoolCallbacks(PoolCreatedCallback onCreated, PoolDestroyedCallback onDestroyed) {
    core_->changeCallbacks([&](Callbacks& callbacks) {
        if (onCreated) callbacks.onCreated = std::move(onCreated);
        if (onDestroyed) callbacks.onDestroyed = std::move(onDestroyed);
    });
}

void WorkerPool::setThreadLauncher(PoolThreadLauncher launcher) {
    // Replaced even by an empty launcher, which brings back plain std::thread for later starts.
    core_->changeCallbacks([&](Callbacks& callbacks) { callbacks.launcher = std::move(launcher); });
}

}  // namespace tarvo
