#pragma once
// The one way work done on another thread hands its result back to a window: the call runs later
// on the receiver's thread, through its event loop, and not at all when the receiver has been
// destroyed by then. Callable from any thread.
#include <functional>

class QObject;

namespace tarvo {

void postToThreadOf(QObject& receiver, std::function<void()> call);

}  // namespace tarvo
