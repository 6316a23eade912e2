#pragma once
// Runs blocking calls (service requests) off the GUI thread and hands their results back to it,
// so windows keep painting and reacting while a request waits for its time-out.
//
// The result callback runs on the thread that owns the BackgroundCalls object, through its
// event loop. Destroying the object does not wait for the calls still running: their results
// are dropped when they arrive, so closing a window (or the program) ends at once. The work
// must therefore own what it uses (capture copies, not references to the window). An owner whose
// work must not be cut off (a file being written) calls waitForRunning() before it goes.
#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace tarvo {

class BackgroundCalls {
public:
    BackgroundCalls();
    ~BackgroundCalls();
    BackgroundCalls(const BackgroundCalls&) = delete;
    BackgroundCalls& operator=(const BackgroundCalls&) = delete;

    // work runs on its own thread; done(result) runs later on this object's thread.
    template <typename Result>
    void run(std::function<Result()> work, std::function<void(Result)> done) {
        std::shared_ptr<Shared> shared = shared_;
        {
            std::lock_guard guard(shared->mutex);
            ++shared->running;
        }
        std::thread([shared, work = std::move(work), done = std::move(done)] {
            Result result = work();
            workReturned(*shared);
            deliver(*shared, [done, result = std::move(result)] { done(result); });
        }).detach();
    }

    // Number of calls whose work has not returned yet.
    int running() const;
    // Blocks until the work of every call has returned (their results still arrive later).
    void waitForRunning();

private:
    struct Shared {
        std::mutex mutex;
        bool alive = true;
        QObject* receiver = nullptr;  // lives on the owner's thread; deleted only after alive is false
        int running = 0;
        std::condition_variable idle;
    };
    static void workReturned(Shared& shared);
    static void deliver(Shared& shared, std::function<void()> call);

    std::shared_ptr<Shared> shared_;
};

}  // namespace tarvo
