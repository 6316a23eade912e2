/*
 * Runs each call as a std::async future and passes its result to the owner's thread as a queued Qt
 * call on the receiver. The mutex in Shared covers both the alive flag and the posting, so a
 * worker either posts to a living receiver or drops its result. The futures in calls_ let the
 * destructor wait for the workers.
 */
#include "app/gui/background_calls.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>

namespace tarvo {

BackgroundCalls::BackgroundCalls() : shared_(std::make_shared<Shared>()) { shared_->receiver = new QObject(); }

BackgroundCalls::~BackgroundCalls() {
    {
        std::lock_guard guard(shared_->mutex);
        shared_->alive = false;
    }
    // The mutex is free again here: a finishing worker takes it in deliver, so waiting with it
    // held would never end.
    for (std::future<void>& call : calls_) call.wait();
    // Results already posted are dropped together with their receiver.
    delete shared_->receiver;
    shared_->receiver = nullptr;
}

void BackgroundCalls::deliver(Shared& shared, std::function<void()> call) {
    std::lock_guard guard(shared.mutex);
    if (!shared.alive || shared.receiver == nullptr) return;
    QMetaObject::invokeMethod(shared.receiver, std::move(call), Qt::QueuedConnection);
}

int BackgroundCalls::running() const {
    // A zero time-out only polls the future, so counting does not block.
    return static_cast<int>(std::count_if(calls_.begin(), calls_.end(), [](const std::future<void>& call) {
        return call.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    }));
}

void BackgroundCalls::prune() {
    // run() calls this before it adds a call, so finished futures do not pile up.
    std::erase_if(calls_, [](const std::future<void>& call) {
        return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
}

}  // namespace tarvo
