/*
 * Hands out sessions as leases whose destructor gives them back, taking an idle session before
 * asking the factory. The mutex covers only the idle list; sessions are built and surplus ones
 * closed outside it.
 */
#include "api/http_session_pool.h"

namespace tarvo {

HttpSessionPool::Lease HttpSessionPool::acquire()
{
    {
        std::lock_guard guard(mutex_);
        if (!idle_.empty()) {
            auto session = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(session));
        }
    }
    return Lease(*this, factory_());
}

void HttpSessionPool::release(std::unique_ptr<HttpSession> session)
{
    // A session without an easy handle is dropped here rather than lent again.
    if (!session || !session->valid())
        return;
    if (session->heldBufferBytes() <= maxKeptBufferBytes_) {
        std::lock_guard guard(mutex_);
        if (idle_.size() < maxIdle_) {
            idle_.push_back(std::move(session));
            return;
        }
    }
    session.reset();  // closes its connection outside the lock
}

std::size_t HttpSessionPool::idleCount() const
{
    std::lock_guard guard(mutex_);
    return idle_.size();
}

}  // namespace tarvo
