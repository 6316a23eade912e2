#pragma once
// Binds QueryJob to a BatchRunner: the job function the runner posts per record. Each job gets
// the runner's batch context and the history journal that stores each reference number the
// moment the service returns it.
#include "api/api_client.h"
#include "core/reference_journal.h"
#include "engine/batch_runner.h"
#include "engine/query_job.h"

namespace tarvo {

// `journal` and `ledger` may be null. Every reference outlives the batch.
BatchRunner::Job makeQueryTask(ResultTable& table, TableLock& lock, BatchProgress& progress, const ApiClient& api,
                               ReferenceJournal* journal, QueryPacing pacing = {}, BatchLedger* ledger = nullptr);

}  // namespace tarvo
