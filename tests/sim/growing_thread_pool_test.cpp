// The server's task queue grows to as many threads as tasks run at once, and no further.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "sim/growing_thread_pool.h"

using tarvo::sim::GrowingThreadPool;

namespace {

// Lets tasks wait until a number of them run at the same time.
class Gate {
public:
    void arrive() {
        std::lock_guard lock(mutex_);
        ++arrived_;
        changed_.notify_all();
    }
    bool waitFor(int count, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return arrived_ >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
};

TEST(GrowingThreadPoolTest, SixtyFourBlockingTasksRunAtOnce) {
    Gate started, release;
    std::atomic<int> allTogether{0};
    {
        GrowingThreadPool pool(128);
        for (int i = 0; i < 64; ++i)
            pool.enqueue([&] {
                started.arrive();
                allTogether += started.waitFor(64, std::chrono::seconds(30));
            });
        EXPECT_TRUE(started.waitFor(64, std::chrono::seconds(30)));
        pool.shutdown();
        EXPECT_EQ(pool.threadCount(), 0u);
    }
    EXPECT_EQ(allTogether, 64);
}

TEST(GrowingThreadPoolTest, StaysWithinItsLimitAndRunsEveryQueuedTask) {
    std::atomic<int> running{0}, most{0}, done{0};
    GrowingThreadPool pool(3);
    for (int i = 0; i < 20; ++i)
        pool.enqueue([&] {
            const int now = ++running;
            for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {}
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            --running;
            ++done;
        });
    EXPECT_LE(pool.threadCount(), 3u);
    pool.shutdown();
    EXPECT_EQ(done, 20);
    EXPECT_LE(most, 3);
    pool.enqueue([&] { ++done; });  // after shutdown: dropped, not run on a dead pool
    EXPECT_EQ(done, 20);
}

TEST(GrowingThreadPoolTest, IdleThreadsAreReused) {
    GrowingThreadPool pool(128);
    for (int i = 0; i < 50; ++i) {
        std::atomic<bool> ran{false};
        pool.enqueue([&] { ran = true; });
        while (!ran) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_LT(pool.threadCount(), 25u);  // one new thread per task would make 50
}

}  // namespace
