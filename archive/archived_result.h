#pragma once
// One entry of the results archive: what the service answered for one identifier in one
// service, when, under which reference number, and what the order cost.
#include <cstdint>
#include <string>

#include "core/money.h"

namespace tarvo {

// Status of an entry whose submission the service refused (no order, nothing charged).
inline constexpr const char* kArchiveSubmitRefused = "提交被拒";

struct ArchivedResult {
    std::string identifier;
    std::string serviceId;
    std::string serviceName;     // filled by the archive's reads from the latest name it was given
    std::int64_t orderedAt = 0;  // seconds since 1970 (UTC) when the order was placed; 0 unknown
    std::int64_t time = 0;       // seconds since 1970 (UTC) of the latest answer
    std::string reference;       // the order's reference number ("" for a refused submission)
    std::string status;          // "查询中" (ordered), "完成", "拒绝", kArchiveSubmitRefused, …
    std::string result;          // the result as shown in the grid, one "field: value" a line
    Money price;                 // what the order cost (0 without an order or for a free service)

    // A result that answers the question (完成, or the service refused the identifier).
    bool finished() const;
};

}  // namespace tarvo
