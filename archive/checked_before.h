#pragma once
// Identifiers that were checked before: the archive's latest finished result of each (完成, or
// the service refused the identifier), how the grid words it, and which ones a new batch of a
// service may leave out because that service answered them recently.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/result_archive.h"

namespace tarvo {

// "已于 2026-12-14 10:42 在 苹果基础信息查询 查询过" (the service id when the name is unknown).
std::string checkedBeforeText(const ArchivedResult& latest);

// The identifiers that got a finished result in `serviceId` during the last `days` days
// (counted back from `now`, seconds since 1970). days < 0: none.
std::set<std::string> checkedWithin(const ResultArchive& archive, const std::vector<std::string>& identifiers,
                                    const std::string& serviceId, int days, std::int64_t now);

}  // namespace tarvo
