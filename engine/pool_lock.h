#pragma once
// A mutual-exclusion lock that spins a little before it blocks: enter() tries to take the lock
// up to kSpinCount times and only then sleeps on the mutex, since the sections it guards are
// short table accesses. Usable with std::lock_guard / std::unique_lock. Not copyable.
#include <mutex>

namespace tarvo {

class PoolLock {
public:
    static constexpr int kSpinCount = 4000;

    PoolLock() = default;
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;

    void enter();
    void leave();
    bool tryEnter();

    void lock() { enter(); }
    void unlock() { leave(); }
    bool try_lock() { return tryEnter(); }

private:
    std::mutex mutex_;
};

}  // namespace tarvo
