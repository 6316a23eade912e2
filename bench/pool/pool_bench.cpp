// Measures the worker pool and the batch runner with tasks that do no work, so that only the
// dispatch cost shows: tasks per second through post + run, the round trip of one task, and a
// whole batch of empty jobs. Usage: tarvo-bench-pool [tasks] [threads]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/result_table.h"
#include "core/table_layout.h"
#include "engine/batch_runner.h"
#include "engine/pool_event.h"
#include "engine/worker_pool_table.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The clock stops only after destroy, so winding the pool down counts too. The rate comes from the
// tasks that ran, not from the number posted.
void throughput(int tasks, int threads) {
    tarvo::WorkerPoolTable pool;
    if (!pool.create(threads, threads)) return;
    std::atomic<int> ran{0};
    const auto start = Clock::now();
    // Each task holds a reference to ran, which leaves scope before pool does, so the pool must be
    // destroyed while ran still exists.
    for (int i = 0; i < tasks; ++i) pool.post([&ran](std::int32_t, std::int32_t) { ++ran; }, i);
    pool.destroy(1);
    const double seconds = secondsSince(start);
    std::printf("throughput: %d tasks on %d workers in %.3f s = %.0f tasks/s\n", ran.load(), threads, seconds,
                ran.load() / seconds);
}

// One worker and one task in flight: each post waits for its own task, so nothing overlaps and the
// mean is the full cost of a hand-over and back. 10000 rounds in 0.05 s print as 5.0 us.
void roundTrip(int rounds) {
    tarvo::WorkerPoolTable pool;
    if (!pool.create(1, 1)) return;
    const auto start = Clock::now();
    for (int i = 0; i < rounds; ++i) {
        pool.post([](std::int32_t, std::int32_t) {});
        pool.waitTaskDone();
    }
    // Taken before destroy, so that ending the pool does not add to the round trips.
    const double seconds = secondsSince(start);
    pool.destroy();
    std::printf("round trip: post + waitTaskDone %.1f us each (%d rounds)\n", seconds * 1e6 / rounds, rounds);
}

// Drops every notice except the two that end the wait in batch.
class QuietObserver : public tarvo::BatchObserver {
public:
    void started() override {}
    void finished(bool) override { done.set(); }
    void stopped() override {}
    // Without this a pool that failed would leave batch waiting for a finish that never comes.
    void poolFailed(const std::string&) override { done.set(); }
    void countersChanged(int, int) override {}
    void cursorFollow(int) override {}
    void backupDue() override {}
    tarvo::PoolEvent done{true, false};
};

void batch(int records, int threads) {
    tarvo::ResultTable table;
    tarvo::TableLock lock;
    tarvo::BatchProgress progress;
    // The observer and progress are declared before the runner, so they are destroyed after it.
    QuietObserver observer;
    tarvo::rebuildForService(table, "");
    for (int i = 0; i < records; ++i) tarvo::appendRecord(table, std::to_string(860000000000000 + i));
    // The job does nothing but count itself, which gives the figure printed below.
    tarvo::BatchRunner runner(table, lock, progress, observer,
                              [&progress](int, const tarvo::BatchContext&) { progress.finishOne(); });
    tarvo::BatchSettings settings;
    settings.threadCount = threads;
    const auto start = Clock::now();
    // Returning here also skips the wait, which only finished or poolFailed can end.
    if (runner.start(records, settings) != tarvo::BatchRunner::StartResult::Started) return;
    observer.done.wait();
    const double seconds = secondsSince(start);
    std::printf("batch: %d empty jobs on %d workers in %.3f s (create, feed, finish, destroy) = %.0f jobs/s\n",
                progress.done(), threads, seconds, progress.done() / seconds);
}

}  // namespace

// The defaults give 200000 posted tasks, 10000 round trips and 20000 batch jobs.
int main(int argc, char** argv) {
    const int tasks = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int threads = argc > 2 ? std::atoi(argv[2]) : 20;
    throughput(tasks, threads);
    roundTrip(tasks / 20);
    batch(tasks / 10, threads);
    return 0;
}
