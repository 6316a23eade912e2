#pragma once
// Write-through of a running batch: every second a thread saves what changed in the table
// (references, marks, results) to the service's history file, one transaction per save, so that
// closing the window, Ctrl-C or a crash loses at most the last second. The 31-second backup of
// the window and tarvo-cli stays the visible heartbeat; it finds little left to write.
//
// start() and stop() come from the batch's owner; stop() makes one last save and waits for the
// thread. The history file's own mutex orders these saves with the owner's and the journal.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "core/history_file.h"
#include "core/result_table.h"

namespace tarvo {

class HistoryFlusher {
public:
    static constexpr std::chrono::milliseconds kInterval{1000};

    HistoryFlusher(const ResultTable& table, TableLock& lock);
    ~HistoryFlusher();
    HistoryFlusher(const HistoryFlusher&) = delete;
    HistoryFlusher& operator=(const HistoryFlusher&) = delete;

    // Starts saving `file` every kInterval (a running flusher is stopped first).
    void start(HistoryFile& file, std::chrono::milliseconds interval = kInterval);
    // Saves once more and ends the thread. True when that last save succeeded (or none ran).
    bool stop();
    // Saves made and failed so far (for tests and benchmarks).
    int saves() const;
    int failures() const;

private:
    void run(std::chrono::milliseconds interval);

    const ResultTable& table_;
    TableLock& lock_;
    HistoryFile* file_ = nullptr;
    std::thread thread_;
    std::mutex stopMutex_;  // one stop() at a time (the runner thread and the owner may both end it)
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    int saves_ = 0;
    int failures_ = 0;
};

}  // namespace tarvo
