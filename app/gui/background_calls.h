#pragma once
// Runs blocking calls (service requests) off the GUI thread and hands their results back to it,
// so windows keep painting and reacting while a request waits for its time-out.
//
// The result callback runs on the thread that owns the BackgroundCalls object, through its
// event loop. Destroying the object waits for the calls still running and drops their results.
#include <QObject>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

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
        prune();
        std::shared_ptr<Shared> shared = shared_;
        calls_.push_back(std::async(std::launch::async, [shared, work = std::move(work), done = std::move(done)] {
            Result result = work();
            deliver(*shared, [done, result = std::move(result)] { done(result); });
        }));
    }

    // Number of calls whose work has not returned yet.
    int running() const;

private:
    struct Shared {
        std::mutex mutex;
        bool alive = true;
        QObject* receiver = nullptr;  // lives on the owner's thread; deleted only after alive is false
    };
    static void deliver(Shared& shared, std::function<void()> call);
    void prune();

    std::shared_ptr<Shared> shared_;
    std::vector<std::future<void>> calls_;
};

}  // namespace tarvo
