/*
 * Forwards to one mutex that is not recursive, so a thread must leave before entering again.
 */
#include "engine/pool_lock.h"

namespace tarvo {

void PoolLock::enter() {
    for (int spin = 0; spin < kSpinCount; ++spin) {
        if (mutex_.try_lock()) return;
    }
    mutex_.lock();
}

void PoolLock::leave() { mutex_.unlock(); }

bool PoolLock::tryEnter() { return mutex_.try_lock(); }

}  // namespace tarvo
