#pragma once
// Lends prepared HttpSessions, so that a request does not build and tear down an easy handle
// (with its buffers, options and transfer state) every time. A session is made by the pool's
// factory the first time none is idle, and comes back when the lease ends, with whatever its
// easy handle keeps: for a session that reuses connections, its idle connection. One borrower
// at a time uses a lent session; leases may be taken and returned on any thread.
// At most maxIdle sessions wait between requests; one whose buffers have grown past
// kMaxKeptBufferBytes is dropped instead of kept, so one large answer does not stay in memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "api/http_session.h"

namespace tarvo {

class HttpSessionPool {
public:
    static constexpr std::int64_t kMaxKeptBufferBytes = 1024 * 1024;
    using Factory = std::function<std::unique_ptr<HttpSession>()>;

    explicit HttpSessionPool(Factory factory, std::size_t maxIdle = 64,
                             std::int64_t maxKeptBufferBytes = kMaxKeptBufferBytes)
        : factory_(std::move(factory)), maxIdle_(maxIdle), maxKeptBufferBytes_(maxKeptBufferBytes) {}
    HttpSessionPool(const HttpSessionPool&) = delete;
    HttpSessionPool& operator=(const HttpSessionPool&) = delete;

    class Lease {
    public:
        Lease(HttpSessionPool& pool, std::unique_ptr<HttpSession> session)
            : pool_(pool), session_(std::move(session)) {}
        ~Lease() { pool_.release(std::move(session_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        HttpSession& operator*() const { return *session_; }
        HttpSession* operator->() const { return session_.get(); }

    private:
        HttpSessionPool& pool_;
        std::unique_ptr<HttpSession> session_;
    };

    // An idle session (the most recently returned one), or a new one from the factory.
    Lease acquire();
    std::size_t idleCount() const;

private:
    void release(std::unique_ptr<HttpSession> session);

    Factory factory_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<HttpSession>> idle_;
    std::size_t maxIdle_;
    std::int64_t maxKeptBufferBytes_;
};

}  // namespace tarvo
