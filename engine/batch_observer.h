#pragma once
// What a batch tells its owner (the main window, or a test). Calls come from the thread that
// caused them: started, stopped and finished(true) from the caller of start()/stop(); finished(false)
// and poolFailed from the runner thread; countersChanged and cursorFollow from worker threads.
// A window implementation forwards them to its own thread; none of them may call back into the
// BatchRunner synchronously.
//
// Every started batch ends with exactly one of finished(false), finished(true) or poolFailed.
#include <string>

namespace tarvo {

class BatchObserver {
public:
    virtual ~BatchObserver() = default;

    // The batch has started (its runner thread is about to create the pool).
    virtual void started() = 0;
    // The batch is over and its pool has ended: stopped = false when every record was handled,
    // true when stop() cut it short.
    virtual void finished(bool stopped) = 0;
    // stop() was accepted; the pool is being destroyed (finished(true) follows).
    virtual void stopped() = 0;
    // The pool could not be created; the batch is over.
    virtual void poolFailed(const std::string& message) = 0;
    // Records finished so far; done never decreases within a batch.
    virtual void countersChanged(int done, int total) = 0;
    // A job asks the table cursor to follow it to row.
    virtual void cursorFollow(int row) = 0;
    // The periodic backup of the table is due.
    virtual void backupDue() = 0;
};

}  // namespace tarvo
