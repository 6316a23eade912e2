#pragma once
// Binds QueryJob to a BatchRunner: the job function the runner posts per record, with the
// batch's stop signal for pauses, the runner's cursor follow, and the history journal that
// stores each reference number the moment the service returns it.
#include "api/api_client.h"
#include "core/history_store.h"
#include "engine/batch_runner.h"
#include "engine/query_job.h"

namespace tarvo {

// `runner` is read at run time (its frozen settings); `history` may be null. Every reference
// outlives the batch.
BatchRunner::Job makeQueryTask(ResultTable& table, TableLock& lock, BatchProgress& progress, const ApiClient& api,
                               BatchRunner*& runner, HistoryStore* history, QueryPacing pacing = {});

}  // namespace tarvo
