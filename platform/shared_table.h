#pragma once
// The results table the window shares with the batch's worker threads: the table, its lock and
// the grid model over it, owned together.
//
// Window code reads and writes the table through read(fn) and edit(fn), which hold the lock for
// the call. An edit also schedules a refresh of the grid on the model's thread: the edits of one
// turn of the event loop end in one refresh, after the lock is released, so no caller refreshes
// the grid by hand. Never call read or edit from inside fn (the lock is not recursive).
//
// Code that locks by itself (the batch engine, the history file, the import's slices) reaches
// the table and the lock directly; the model's timer shows what the workers write.
#include <QPointer>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include "core/result_table.h"

namespace tarvo {

class ResultTableModel;

class SharedTable {
public:
    SharedTable();
    ~SharedTable();
    SharedTable(const SharedTable&) = delete;
    SharedTable& operator=(const SharedTable&) = delete;

    // fn(const ResultTable&) under the lock; returns what fn returns.
    template <typename Fn>
    decltype(auto) read(Fn&& fn) const {
        std::lock_guard guard(lock_);
        return std::forward<Fn>(fn)(std::as_const(table_));
    }

    // fn(ResultTable&) under the lock, then a grid refresh is scheduled; returns what fn returns.
    template <typename Fn>
    decltype(auto) edit(Fn&& fn) {
        const RefreshAfter refresh{*this};  // destroyed after the guard: the refresh is scheduled unlocked
        std::lock_guard guard(lock_);
        return std::forward<Fn>(fn)(table_);
    }

    // The table was changed by code that locks by itself: the grid refreshes once, soon.
    // Any thread may call this.
    void refreshSoon();
    // Brings the grid up to date now (for a caller that measures the grid right after an edit).
    void refreshNow();

    ResultTableModel& model() { return *model_; }
    // For code that locks by itself.
    ResultTable& table() { return table_; }
    TableLock& lock() { return lock_; }

private:
    struct RefreshAfter {
        SharedTable& shared;
        ~RefreshAfter() { shared.refreshSoon(); }
    };

    ResultTable table_;
    mutable TableLock lock_;
    std::unique_ptr<ResultTableModel> model_;
    std::atomic<bool> refreshPending_{false};
};

}  // namespace tarvo
