/*
 * Builds the per-record job function, joining the runner's batch context with the journal and
 * ledger fixed at creation.
 */
#include "engine/query_task.h"

namespace tarvo {

BatchRunner::Job makeQueryTask(ResultTable& table, TableLock& lock, BatchProgress& progress, const ApiClient& api,
                               ReferenceJournal* journal, QueryPacing pacing, BatchLedger* ledger) {
    return [&table, &lock, &progress, &api, journal, pacing, ledger](int recordIndex, const BatchContext& runner) {
        const BatchContext context{runner.settings, runner.stop, runner.followCursor, journal, runner.halt, ledger};
        // A new QueryJob per call keeps counted_ and unsavedReference_ unshared between records;
        // it refers to context, which outlives run().
        QueryJob(table, lock, progress, api, context, pacing).run(recordIndex);
    };
}

}  // namespace tarvo
