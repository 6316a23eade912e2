/*
 * Couples a libcurl share object with a multi handle and lends the couple out through a pool. The
 * constructor leaves both handles set or both null, which valid() reports, and acquire passes on
 * only valid shares. perform drives one easy handle on the multi handle until its end message
 * arrives, then detaches it so that the next transfer can use the same multi handle. The pool's
 * mutex guards the idle list, while building a share and closing a surplus one happen outside it.
 */
#include "api/curl_share.h"

#include <curl/curl.h>

#include <type_traits>

#include "api/curl_global.h"

namespace tarvo {

static_assert(std::is_same_v<CURLSH, CurlShareHandle> && std::is_same_v<CURLM, CurlMultiHandle> &&
              std::is_same_v<CURL, CurlEasyHandle>);
// The lock callbacks index locks_ by the kind's number, so the array must cover them all.
static_assert(CURL_LOCK_DATA_LAST <= CurlShare::kLockKinds);

// libcurl calls these around every use of the shared caches.
struct CurlShareLocking {
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self)
    {
        if (data >= 0 && data < CURL_LOCK_DATA_LAST)
            static_cast<CurlShare*>(self)->locks_[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self)
    {
        if (data >= 0 && data < CURL_LOCK_DATA_LAST)
            static_cast<CurlShare*>(self)->locks_[static_cast<std::size_t>(data)].unlock();
    }
};

CurlShare::CurlShare()
{
    if (!ensureCurlGlobalInit())
        return;
    share_ = curl_share_init();
    if (!share_)
        return;
    bool ok = curl_share_setopt(share_, CURLSHOPT_USERDATA, this) == CURLSHE_OK &&
              curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &CurlShareLocking::lock) == CURLSHE_OK &&
              curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CurlShareLocking::unlock) == CURLSHE_OK;
    for (const curl_lock_data kind : {CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_DNS, CURL_LOCK_DATA_SSL_SESSION})
        ok = ok && curl_share_setopt(share_, CURLSHOPT_SHARE, kind) == CURLSHE_OK;
    if (ok)
        multi_ = curl_multi_init();
    if (!ok || !multi_) {
        curl_share_cleanup(share_);
        share_ = nullptr;
    }
}

CurlShare::~CurlShare()
{
    if (multi_)
        curl_multi_cleanup(multi_);
    if (share_)
        curl_share_cleanup(share_);
}

CurlResult CurlShare::perform(CurlEasyHandle* easy)
{
    // When the multi handle cannot take the easy handle, the plain blocking call does the
    // transfer.
    if (!multi_ || curl_multi_add_handle(multi_, easy) != CURLM_OK)
        return curl_easy_perform(easy);
    CURLcode result = CURLE_FAILED_INIT;  // replaced by the transfer's own result when it ends
    bool finished = false;
    int running = 1;
    while (!finished) {
        if (curl_multi_perform(multi_, &running) != CURLM_OK)
            break;
        int queued = 0;
        // The result is copied out here because a message does not survive
        // curl_multi_remove_handle.
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
                result = message->data.result;
                finished = true;
            }
        }
        // Leaving without an end message, here or after a multi error, returns CURLE_FAILED_INIT.
        if (finished || running == 0)
            break;
        // Waits for socket activity or libcurl's next timer (time-outs included).
        if (curl_multi_poll(multi_, nullptr, 0, 1000, nullptr) != CURLM_OK)
            break;
    }
    curl_multi_remove_handle(multi_, easy);
    return result;
}

std::unique_ptr<CurlShare> CurlSharePool::acquire()
{
    {
        // The lock ends with this block, so building a new share does not hold up other threads.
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
    // With maxIdle 2 and two shares idle, a third falls through and is destroyed.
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
