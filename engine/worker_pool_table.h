#pragma once
// The worker pool laid out as an operation table: positional create parameters, numbered
// destroy modes, data words on every task and counters that answer through an out-parameter.
// The pool's own tests and benchmark drive it this way; it only translates into WorkerPool's
// typed calls, which the engine uses directly.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/worker_pool.h"

namespace tarvo {

class WorkerPoolTable : public WorkerPool {
public:
    // maxThreads below threads is raised to threads; idleTimeoutMs below 100 becomes 100.
    // pumpMessages: keep the window's messages flowing while waiting for each worker to start
    // (default: when called on the window thread).
    bool create(int threads = kDefaultThreads, int maxThreads = 0, int idleTimeoutMs = kDefaultIdleTimeoutMs,
                bool withTaskDone = true, bool withPauseGate = true, std::size_t stackSize = 0,
                std::optional<bool> pumpMessages = std::nullopt);

    // Mode 0 drops queued tasks, 1 runs them first; both wait until every worker has ended.
    // Modes 2 and 3 do the same without waiting. Other modes count as 0.
    bool destroy(int mode = 0, std::optional<bool> pumpMessages = std::nullopt);

    bool post(PoolTask task, std::int32_t data1 = 0, std::int32_t data2 = 0) {
        return postWithWords(std::move(task), data1, data2);
    }
    bool waitTaskDone(std::int64_t timeoutMs = kWaitForever, bool pumpMessages = false) {
        return WorkerPool::waitTaskDone(timeoutMs, pumpMessages ? PoolWait::PumpMessages : PoolWait::Block);
    }

    // value = threadCount − busyCount − queuedCount; true when above 0 (value 0 otherwise).
    bool freeCount(int& value) const;
    // value = maxThreads − busyCount − queuedCount; true when above 0 (value 0 otherwise).
    bool spareCapacity(int& value) const;
};

}  // namespace tarvo
