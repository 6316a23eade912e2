#include "engine/query_task.h"

namespace tarvo {

BatchRunner::Job makeQueryTask(ResultTable& table, TableLock& lock, BatchProgress& progress, const ApiClient& api,
                               BatchRunner*& runner, HistoryStore* history, QueryPacing pacing) {
    return [&table, &lock, &progress, &api, &runner, history, pacing](int recordIndex, const StopSignal& stop) {
        BatchRunner* owner = runner;
        if (!owner) return;
        QueryJobHooks hooks;
        hooks.pause = [&stop](int ms) { return !stop.waitFor(ms); };
        hooks.stopRequested = [&stop] { return stop.isRaised(); };
        hooks.cursorMoved = [owner](int row) { owner->followCursor(row); };
        if (history) {
            hooks.referenceAssigned = [history](int row, const std::string& identifier, const std::string& reference) {
                history->recordReference(row, identifier, reference);
            };
        }
        QueryJob(table, lock, progress, api, owner->settings(), std::move(hooks), pacing).run(recordIndex);
    };
}

}  // namespace tarvo
