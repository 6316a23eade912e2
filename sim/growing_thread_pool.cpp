/*
 * Workers take tasks in order from one queue, and enqueue adds a worker when the idle ones are too
 * few. One mutex guards the queue, the threads and the counters; tasks run outside it.
 */
#include "sim/growing_thread_pool.h"

namespace tarvo::sim {

void GrowingThreadPool::enqueue(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (shuttingDown_) return;
        // With one idle worker, a first task starts no thread, but a second queued before the
        // first is taken does.
        tasks_.push_back(std::move(task));
        // Every queued task beyond the waiting workers gets a new worker, up to the limit.
        if (tasks_.size() > idle_ && threads_.size() < maxThreads_) threads_.emplace_back([this] { work(); });
    }
    wake_.notify_one();
}

void GrowingThreadPool::shutdown() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        shuttingDown_ = true;
        // Joining happens outside the lock, because workers need it to drain the queue.
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (auto& t : threads)
        if (t.joinable()) t.join();
}

std::size_t GrowingThreadPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void GrowingThreadPool::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return shuttingDown_ || !tasks_.empty(); });
            --idle_;
            if (tasks_.empty()) return;  // shutting down and nothing left
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace tarvo::sim
