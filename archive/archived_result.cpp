/*
 * Decides which statuses count as a final answer for an identifier.
 */
#include "archive/archived_result.h"

#include "core/result_table.h"

namespace tarvo {

bool ArchivedResult::finished() const { return status == status::kDone || status == status::kRejected; }

}  // namespace tarvo
