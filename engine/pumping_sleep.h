#pragma once
// Waits that keep the window responsive, and the stop signal that ends a batch's waits.
//
// The window thread installs a message pump (with Qt: processing pending events). Waits made on
// that thread run in slices of at most kPumpSliceMs and call the pump between slices; waits on
// every other thread are plain condition-variable waits and never call the pump.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace tarvo {

inline constexpr std::int64_t kWaitForever = -1;  // any negative timeout means "no limit"
inline constexpr std::int64_t kPumpSliceMs = 20;

// Installs the message pump; the calling thread becomes the window thread. An empty function
// removes the pump, and then no thread counts as the window thread.
void setMessagePump(std::function<void()> pump);

// True on the thread that installed the current pump.
bool isPumpThread();

// Runs the pump once when called on the window thread; does nothing elsewhere.
void processPendingMessages();

// Waits by calling waitSlice(ms), which returns true when the awaited thing happened. With
// pumpMessages on the window thread, the wait is cut into slices of at most kPumpSliceMs with the
// pump run between them; otherwise waitSlice gets the whole timeout (kWaitForever for no limit).
// Returns true when waitSlice reported success within timeoutMs.
bool waitInSlices(std::int64_t timeoutMs, bool pumpMessages,
                  const std::function<bool(std::int64_t sliceMs)>& waitSlice);

enum class SleepUnit : std::int64_t {
    Milliseconds = 1,
    Seconds = 1000,
    Minutes = 60000,
    Hours = 3600000,
};

// Sleeps amount × unit; on the window thread the pump keeps running meanwhile. Returns true.
bool pumpingSleep(std::int64_t amount, SleepUnit unit = SleepUnit::Milliseconds);

// A flag that can be raised once per batch and waited on; raising it wakes every waiter at once.
class StopSignal {
public:
    void raise();
    void clear();
    bool isRaised() const { return raised_.load(); }
    // Waits up to timeoutMs (kWaitForever: no limit); true when the signal is raised.
    bool waitFor(std::int64_t timeoutMs) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable raisedChanged_;
    std::atomic<bool> raised_{false};
};

// Sleeps ms like pumpingSleep, but returns false at once when stop is raised (true when the
// whole time passed without it).
bool pumpingSleep(std::int64_t ms, const StopSignal& stop);

}  // namespace tarvo
