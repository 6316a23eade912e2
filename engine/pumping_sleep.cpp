/*
 * Keeps waits and sleeps responsive on the thread that installed a message pump, by splitting the
 * time into slices and running the pump between them. Other threads block in one piece.
 * setMessagePump() records the pump and its thread together under one mutex, and isPumpThread()
 * decides which way a wait goes. StopSignal supplies a flag that can cut such a sleep short.
 */
#include "engine/pumping_sleep.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace tarvo {
namespace {

using Clock = std::chrono::steady_clock;

struct MessagePump {
    std::mutex mutex;
    // Shared so that a pump still running outlives its replacement by setMessagePump().
    std::shared_ptr<const std::function<void()>> pump;
    std::thread::id thread;
};

MessagePump& messagePump() {
    static MessagePump instance;
    return instance;
}

std::optional<Clock::time_point> deadlineAfter(std::int64_t timeoutMs) {
    if (timeoutMs < 0) return std::nullopt;
    return Clock::now() + std::chrono::milliseconds(timeoutMs);
}

std::int64_t msUntil(Clock::time_point deadline) {
    // Rounded up, so 0.4 ms left counts as 1 and zero means the deadline has come.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max<std::int64_t>(0, left.count());
}

}  // namespace

void setMessagePump(std::function<void()> pump) {
    MessagePump& state = messagePump();
    std::lock_guard lock(state.mutex);
    if (pump) {
        state.pump = std::make_shared<const std::function<void()>>(std::move(pump));
        state.thread = std::this_thread::get_id();
    } else {
        state.pump.reset();
        // A default id matches no running thread.
        state.thread = std::thread::id();
    }
}

bool isPumpThread() {
    MessagePump& state = messagePump();
    std::lock_guard lock(state.mutex);
    return state.pump && state.thread == std::this_thread::get_id();
}

void processPendingMessages() {
    std::shared_ptr<const std::function<void()>> pump;
    {
        MessagePump& state = messagePump();
        std::lock_guard lock(state.mutex);
        if (state.thread != std::this_thread::get_id()) return;
        pump = state.pump;
    }
    // Called outside the lock: the pump may run handlers that wait (and pump) themselves.
    if (pump) (*pump)();
}

bool waitInSlices(std::int64_t timeoutMs, bool pumpMessages,
                  const std::function<bool(std::int64_t sliceMs)>& waitSlice) {
    if (!pumpMessages || !isPumpThread()) return waitSlice(timeoutMs < 0 ? kWaitForever : timeoutMs);
    const auto deadline = deadlineAfter(timeoutMs);
    for (;;) {
        std::int64_t slice = kPumpSliceMs;
        if (deadline) slice = std::min(slice, msUntil(*deadline));
        // Tried before the deadline check, so a timeout of 0 still tests the condition once.
        if (waitSlice(slice)) return true;
        if (deadline && Clock::now() >= *deadline) return false;
        processPendingMessages();
    }
}

bool pumpingSleep(std::int64_t amount, SleepUnit unit) {
    // The unit's numeric value is the factor to milliseconds; a negative amount counts as 0.
    const std::int64_t ms = std::max<std::int64_t>(0, amount) * static_cast<std::int64_t>(unit);
    if (!isPumpThread()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const std::int64_t left = msUntil(deadline);
        if (left <= 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, kPumpSliceMs)));
        processPendingMessages();
    }
}

void StopSignal::raise() {
    {
        std::lock_guard lock(mutex_);
        // Stored under the mutex, or a waiter that has just read false but not yet begun to sleep
        // would miss the notification.
        raised_.store(true);
    }
    raisedChanged_.notify_all();
}

void StopSignal::clear() {
    std::lock_guard lock(mutex_);
    raised_.store(false);
}

bool StopSignal::waitFor(std::int64_t timeoutMs) const {
    // A zero wait (a poll interval of 0) only looks: every job of a batch shares this signal,
    // and taking its mutex for nothing makes them queue on it.
    if (timeoutMs == 0) return raised_.load();
    std::unique_lock lock(mutex_);
    const auto raised = [this] { return raised_.load(); };
    if (timeoutMs < 0) {
        raisedChanged_.wait(lock, raised);
        return true;
    }
    return raisedChanged_.wait_for(lock, std::chrono::milliseconds(timeoutMs), raised);
}

bool pumpingSleep(std::int64_t ms, const StopSignal& stop) {
    if (ms <= 0) return !stop.isRaised();
    // waitInSlices() gives true when the signal was raised, so the result is inverted: true means
    // the full time passed.
    return !waitInSlices(ms, true, [&stop](std::int64_t slice) { return stop.waitFor(slice); });
}

}  // namespace tarvo
