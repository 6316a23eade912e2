/*
 * Words an earlier check for display and picks the identifiers a service answered recently.
 */
#include "archive/checked_before.h"

#include "archive/archive_time.h"

namespace tarvo {

std::string checkedBeforeText(const ArchivedResult& latest) {
    const std::string service = latest.serviceName.empty() ? latest.serviceId : latest.serviceName;
    return "已于 " + localTimeText(latest.time) + " 在 " + service + " 查询过";
}

std::set<std::string> checkedWithin(const ResultArchive& archive, const std::vector<std::string>& identifiers,
                                    const std::string& serviceId, int days, std::int64_t now) {
    std::set<std::string> recent;
    // latestFinished takes an empty service id as "any service", so it is turned away here.
    if (days < 0 || serviceId.empty()) return recent;
    // Days are fixed spans of 86400 seconds: 2 days reach back 172800 seconds, whatever the
    // calendar says.
    const std::int64_t since = now - static_cast<std::int64_t>(days) * 86400;
    for (const auto& [identifier, latest] : archive.latestFinished(identifiers, serviceId)) {
        if (latest.time >= since) recent.insert(identifier);
    }
    return recent;
}

}  // namespace tarvo
