#include "api/curl_share.h"

#include "api/curl_global.h"

namespace tarvo {

CurlShare::CurlShare()
{
    if (!ensureCurlGlobalInit())
        return;
    share_ = curl_share_init();
    if (!share_)
        return;
    bool ok = curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
              curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlShare::lock) == CURLSHE_OK &&
              curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlShare::unlock) == CURLSHE_OK;
    for (const curl_lock_data kind : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
        ok = ok && curl_share_setopt(share_, CURLSHOPT_SHARE, kind) == CURLSHE_OK;
    if (!ok) {
        curl_share_cleanup(share_);
        share_ = nullptr;
    }
}

CurlShare::~CurlShare()
{
    if (share_)
        curl_share_cleanup(share_);
}

void CurlShare::lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
{
    auto* share = static_cast<CurlShare*>(self);
    if (data >= 0 && data < CURL_LOCK_DATA_LAST)
        share->locks_[static_cast<std::size_t>(data)].lock();
}

void CurlShare::unlock(CURL*, curl_lock_data data, void* self)
{
    auto* share = static_cast<CurlShare*>(self);
    if (data >= 0 && data < CURL_LOCK_DATA_LAST)
        share->locks_[static_cast<std::size_t>(data)].unlock();
}

std::unique_ptr<CurlShare> CurlSharePool::acquire()
{
    {
        std::lock_guard guard(mutex_);
        if (!idle_.empty()) {
            auto share = std::move(idle_.back());
            idle_.pop_back();
            return share;
        }
    }
    auto share = std::make_unique<CurlShare>();
    if (!share->valid())
        return nullptr;
    return share;
}

void CurlSharePool::release(std::unique_ptr<CurlShare> share)
{
    if (!share)
        return;
    std::unique_lock guard(mutex_);
    if (idle_.size() < maxIdle_) {
        idle_.push_back(std::move(share));
        return;
    }
    guard.unlock();
    share.reset();  // closes its connections outside the lock
}

std::size_t CurlSharePool::idleCount() const
{
    std::lock_guard guard(mutex_);
    return idle_.size();
}

}  // namespace tarvo
