#pragma once
// An event object built on a mutex and a condition variable, with the two behaviours of a
// system event: manual-reset (stays signalled until reset and releases every waiter) and
// auto-reset (releases one waiter and resets itself as it does).
//
// A PoolEvent holds a reference to one event; copies refer to the same event, as duplicated
// handles do, and the event lives until its last holder lets go. The event's operations are
// safe from any thread; the PoolEvent object itself (close, handle replacement) is not shared
// between threads. Events are private to the process: named events opened by other processes
// are not offered, so there is no open(name) and create() takes no name.
#include <cstdint>
#include <memory>

#include "engine/pumping_sleep.h"

namespace tarvo {

class PoolEvent {
public:
    struct State;
    using Handle = std::shared_ptr<State>;

    PoolEvent() = default;
    PoolEvent(bool manualReset, bool initialState);

    // Lets go of the event; isValid() is false afterwards.
    void close();
    Handle handle() const { return state_; }
    // Takes over the given event and returns the one held before.
    Handle handle(Handle replacement);
    bool isValid() const { return state_ != nullptr; }

    // Makes a new event; does nothing and succeeds when one is already held.
    bool create(bool manualReset = false, bool initialState = false);

    // Each of these fails (false) when no event is held.
    bool set();
    bool reset();
    // Releases the threads waiting now (all of them, or one for an auto-reset event) and leaves
    // the event unsignalled.
    bool pulse();
    // True when the event was signalled within timeoutMs (kWaitForever: no limit).
    bool wait(std::int64_t timeoutMs = kWaitForever) const;
    // The same, keeping the window's messages flowing when pumpMessages holds on the window thread.
    bool wait(std::int64_t timeoutMs, bool pumpMessages) const;
    // Current state without waiting or consuming it.
    bool isSignalled() const;
    // Threads waiting on the event right now.
    int waitingCount() const;

private:
    Handle state_;
};

}  // namespace tarvo
