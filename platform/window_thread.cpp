/*
 * Queues the call even when the caller is already on the receiver's thread.
 */
#include "platform/window_thread.h"

#include <QMetaObject>
#include <QObject>

namespace tarvo {

void postToThreadOf(QObject& receiver, std::function<void()> call) {
    QMetaObject::invokeMethod(&receiver, std::move(call), Qt::QueuedConnection);
}

}  // namespace tarvo
