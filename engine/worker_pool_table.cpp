/*
 * Maps positional arguments and numbered modes onto the typed calls of the base pool, adding no
 * state or locking of its own. The helpers turn an optional flag and an integer into enum values,
 * and the counter methods hand the base result out while reporting whether it is positive.
 */
#include "engine/worker_pool_table.h"

namespace tarvo {
namespace {

// An absent flag selects pumping. Off the window thread that is still a plain wait, so a caller
// need not know which thread it is on.
PoolWait waitFor(std::optional<bool> pumpMessages) {
    return pumpMessages.value_or(true) ? PoolWait::PumpMessages : PoolWait::Block;
}

DestroyMode destroyMode(int mode) {
    switch (mode) {
        case 1: return DestroyMode::RunQueued;
        case 2: return DestroyMode::DropQueuedNoWait;
        case 3: return DestroyMode::RunQueuedNoWait;
        default: return DestroyMode::DropQueued;
    }
}

}  // namespace

bool WorkerPoolTable::create(int threads, int maxThreads, int idleTimeoutMs, bool withTaskDone, bool withPauseGate,
                             std::size_t stackSize, std::optional<bool> pumpMessages) {
    PoolOptions options;
    options.threads = threads;
    options.maxThreads = maxThreads;
    options.idleTimeoutMs = idleTimeoutMs;
    options.taskDoneEvent = withTaskDone;
    options.pauseGate = withPauseGate;
    options.stackSize = stackSize;
    options.wait = waitFor(pumpMessages);
    return WorkerPool::create(options);
}

bool WorkerPoolTable::destroy(int mode, std::optional<bool> pumpMessages) {
    return WorkerPool::destroy(destroyMode(mode), waitFor(pumpMessages));
}

bool WorkerPoolTable::freeCount(int& value) const {
    // The qualifier is required: this overload hides the base method of the same name.
    value = WorkerPool::freeCount();
    return value > 0;
}

bool WorkerPoolTable::spareCapacity(int& value) const {
    value = WorkerPool::spareCapacity();
    return value > 0;
}

}  // namespace tarvo
