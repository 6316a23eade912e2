/*
 * Counts the detached workers in Shared and posts their results to the receiver's thread. Each
 * worker holds its own reference to Shared, so the mutex and the counter outlive this object.
 */
#include "app/gui/common/background_calls.h"

#include "platform/window_thread.h"

namespace tarvo {

BackgroundCalls::BackgroundCalls() : shared_(std::make_shared<Shared>()) { shared_->receiver = new QObject(); }

BackgroundCalls::~BackgroundCalls() {
    // Held through the deletion: a worker in deliver has either posted already or finds alive
    // false, and cannot meet a half-deleted receiver.
    std::lock_guard guard(shared_->mutex);
    shared_->alive = false;
    // Results already posted are dropped together with their receiver; calls still running
    // find the object gone when they finish.
    delete shared_->receiver;
    shared_->receiver = nullptr;
}

int BackgroundCalls::running() const {
    std::lock_guard guard(shared_->mutex);
    return shared_->running;
}

void BackgroundCalls::waitForRunning() {
    std::unique_lock lock(shared_->mutex);
    // Returns at once when nothing runs; the condition also catches spurious wake-ups.
    shared_->idle.wait(lock, [this] { return shared_->running == 0; });
}

// run() calls this before deliver, so the count can reach 0 while a result is still to be posted.
void BackgroundCalls::workReturned(Shared& shared) {
    {
        std::lock_guard guard(shared.mutex);
        --shared.running;
    }
    // Notifies after the unlock, so that a woken waiter can take the mutex straight away.
    shared.idle.notify_all();
}

void BackgroundCalls::deliver(Shared& shared, std::function<void()> call) {
    std::lock_guard guard(shared.mutex);
    if (!shared.alive || shared.receiver == nullptr) return;
    postToThreadOf(*shared.receiver, std::move(call));
}

}  // namespace tarvo
