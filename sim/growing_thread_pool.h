#pragma once
// Task queue for the HTTP server that starts worker threads only as concurrent requests need
// them, up to a limit. The simulator must serve 64+ clients at once, yet tests start and stop
// it many times: a fixed pool of 128 threads makes every stop cost about 100 ms.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <httplib.h>

namespace tarvo::sim {

class GrowingThreadPool : public httplib::TaskQueue {
public:
    explicit GrowingThreadPool(std::size_t maxThreads) : maxThreads_(maxThreads) {}
    ~GrowingThreadPool() override { shutdown(); }

    void enqueue(std::function<void()> task) override;
    // Runs what is queued, then joins every worker.
    void shutdown() override;

    std::size_t threadCount() const;

private:
    void work();

    const std::size_t maxThreads_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool shuttingDown_ = false;
};

}  // namespace tarvo::sim
