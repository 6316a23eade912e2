/*
 * run() saves once per interval on its own thread; stop() ends that thread, then makes the final
 * save on the caller's. mutex_ guards the file pointer, stop flag and counters but is released
 * during saves, so readers need not wait for one.
 */
#include "engine/history_flusher.h"

namespace tarvo {

HistoryFlusher::HistoryFlusher(const ResultTable& table, TableLock& lock) : table_(table), lock_(lock) {}

HistoryFlusher::~HistoryFlusher() { stop(); }

void HistoryFlusher::start(HistoryFile& file, std::chrono::milliseconds interval) {
    // Assigning to a still joinable std::thread would terminate the program.
    stop();
    std::lock_guard guard(mutex_);
    file_ = &file;
    stopping_ = false;
    thread_ = std::thread([this, interval] { run(interval); });
}

bool HistoryFlusher::stop() {
    std::lock_guard stopping(stopMutex_);
    {
        std::lock_guard guard(mutex_);
        if (!thread_.joinable()) return true;
        stopping_ = true;
    }
    wake_.notify_all();
    // Joined without holding mutex_, which run() must retake before it can see stopping_ and
    // return.
    thread_.join();
    HistoryFile* file = nullptr;
    {
        std::lock_guard guard(mutex_);
        file = file_;
        file_ = nullptr;
    }
    const bool saved = file->save(table_, lock_);
    std::lock_guard guard(mutex_);
    ++(saved ? saves_ : failures_);
    return saved;
}

int HistoryFlusher::saves() const {
    std::lock_guard guard(mutex_);
    return saves_;
}

int HistoryFlusher::failures() const {
    std::lock_guard guard(mutex_);
    return failures_;
}

void HistoryFlusher::run(std::chrono::milliseconds interval) {
    std::unique_lock guard(mutex_);
    // A timeout yields false and leads to a save; a stop request ends the loop without one,
    // leaving it to stop().
    while (!wake_.wait_for(guard, interval, [this] { return stopping_; })) {
        HistoryFile* file = file_;
        guard.unlock();
        // A failure is kept by the file (failure()); the owner's backup tells the operator.
        const bool saved = file->save(table_, lock_);
        guard.lock();
        ++(saved ? saves_ : failures_);
    }
}

}  // namespace tarvo
