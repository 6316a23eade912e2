#pragma once
// Connection reuse across HttpSessions. A CurlShare is one libcurl share object holding a
// connection cache, a DNS cache and TLS sessions, with one std::mutex per kind of shared data,
// plus a multi handle that runs the transfers of the sessions using it (so a transfer does not
// build and tear down a multi handle of its own, as curl_easy_perform would).
// libcurl does not support one connection cache in use by transfers on several threads at the
// same time, so a CurlSharePool lends each share to one session at a time: a session takes a
// share when it is created and hands it back, with the idle connection inside, when it ends.
#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "api/curl_handles.h"

namespace tarvo {

class CurlShare {
public:
    CurlShare();
    ~CurlShare();
    CurlShare(const CurlShare&) = delete;
    CurlShare& operator=(const CurlShare&) = delete;

    bool valid() const { return share_ != nullptr && multi_ != nullptr; }
    CurlShareHandle* handle() const { return share_; }
    CurlMultiHandle* multi() const { return multi_; }

    // Runs one transfer of an easy handle that uses this share to its end; the result code is
    // what curl_easy_perform would have returned.
    CurlResult perform(CurlEasyHandle* easy);

    // More than libcurl's kinds of shared data (checked where curl.h is included).
    static constexpr std::size_t kLockKinds = 16;

private:
    friend struct CurlShareLocking;  // libcurl's lock callbacks

    std::array<std::mutex, kLockKinds> locks_;
    CurlShareHandle* share_ = nullptr;
    CurlMultiHandle* multi_ = nullptr;
};

class CurlSharePool {
public:
    // At most maxIdle shares (and their open connections) are kept between sessions.
    explicit CurlSharePool(std::size_t maxIdle = 64) : maxIdle_(maxIdle) {}
    CurlSharePool(const CurlSharePool&) = delete;
    CurlSharePool& operator=(const CurlSharePool&) = delete;

    // The most recently returned idle share, or a new one; null when libcurl cannot make one.
    std::unique_ptr<CurlShare> acquire();
    // Takes a share back once no easy handle uses it any more.
    void release(std::unique_ptr<CurlShare> share);
    std::size_t idleCount() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<CurlShare>> idle_;
    std::size_t maxIdle_;
};

}  // namespace tarvo
