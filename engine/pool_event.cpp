/*
 * Keeps the event's flag, waiter count and pulse bookkeeping in one shared State, guarded by its
 * mutex. set() raises the flag for current or later waits, while pulse() frees waits already begun
 * and leaves the flag down. wait() notes the generation when it starts, sleeps until the flag or a
 * pulse lets it through, and then, for an auto-reset event, uses up what released it.
 */
#include "engine/pool_event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>

namespace tarvo {

struct PoolEvent::State {
    State(bool manual, bool initial) : manualReset(manual), signalled(initial) {}

    std::mutex mutex;
    std::condition_variable changed;
    const bool manualReset;
    bool signalled;
    // Pulses: every pulse starts a new generation. A waiter that began in an earlier generation
    // is released by a manual pulse (releasedBefore) or takes one of the tickets an auto pulse
    // hands out (one per pulse, never more than there are such waiters).
    std::uint64_t generation = 0;
    std::uint64_t releasedBefore = 0;
    int waiters = 0;
    int tickets = 0;
};

PoolEvent::PoolEvent(bool manualReset, bool initialState) { create(manualReset, initialState); }

void PoolEvent::close() { state_.reset(); }

PoolEvent::Handle PoolEvent::handle(Handle replacement) {
    std::swap(state_, replacement);
    return replacement;
}

bool PoolEvent::create(bool manualReset, bool initialState) {
    // An event already held keeps its mode and state, whatever the arguments.
    if (state_) return true;
    try {
        state_ = std::make_shared<State>(manualReset, initialState);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool PoolEvent::set() {
    if (!state_) return false;
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    s.signalled = true;
    // Wakes everyone even for auto-reset: the first to retake the mutex lowers the flag, and the
    // rest go on sleeping.
    s.changed.notify_all();
    return true;
}

bool PoolEvent::reset() {
    if (!state_) return false;
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    s.signalled = false;
    return true;
}

bool PoolEvent::pulse() {
    if (!state_) return false;
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    s.signalled = false;
    // With nobody waiting the pulse is lost and leaves nothing for later waits.
    if (s.waiters == 0) return true;
    ++s.generation;
    if (s.manualReset)
        s.releasedBefore = s.generation;
    else
        s.tickets = std::min(s.tickets + 1, s.waiters);
    s.changed.notify_all();
    return true;
}

bool PoolEvent::isSignalled() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return state_->signalled;
}

int PoolEvent::waitingCount() const {
    if (!state_) return 0;
    std::lock_guard lock(state_->mutex);
    return state_->waiters;
}

bool PoolEvent::wait(std::int64_t timeoutMs) const {
    if (!state_) return false;
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    const std::uint64_t myGeneration = s.generation;
    const auto released = [&] {
        if (s.signalled) return true;
        if (myGeneration == s.generation) return false;
        // After a manual pulse moves the generation from 3 to 4, a wait begun at 3 passes (3 < 4)
        // and one begun at 4 keeps waiting.
        return s.manualReset ? myGeneration < s.releasedBefore : s.tickets > 0;
    };
    ++s.waiters;
    bool ok = true;
    if (timeoutMs < 0)
        s.changed.wait(lock, released);
    else
        ok = s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), released);
    --s.waiters;
    if (!ok) return false;
    if (!s.manualReset) {
        if (s.signalled)
            s.signalled = false;
        else
            --s.tickets;
    }
    // A lone waiter that gets both a pulse and a set() uses the flag and leaves its ticket; with
    // waiters now 0, tickets drops from 1 to 0.
    if (s.tickets > s.waiters) s.tickets = s.waiters;
    return true;
}

bool PoolEvent::wait(std::int64_t timeoutMs, bool pumpMessages) const {
    if (!state_) return false;
    return waitInSlices(timeoutMs, pumpMessages, [this](std::int64_t slice) { return wait(slice); });
}

}  // namespace tarvo
