#pragma once
// Default file names of the two exports, built from the selected service's name and the time.
#include <string>
#include <string_view>

#include "core/date_time_text.h"

namespace tarvo {

// The service name after its last "." (the whole name when it has none or nothing follows it),
// taken as it stands, blanks included.
std::string serviceShortName(std::string_view serviceName);

// "2020年7月20日" followed by "20时5分3秒", "20时5分" or "20时" as far as the later fields are not
// zero (nothing at midnight); numbers without leading zeros, hours 0..23.
std::string chineseDateTimeText(const LocalDateTime& time);

// The one-click export's name: short name + chineseDateTimeText.
std::string oneClickExportName(std::string_view shortName, const LocalDateTime& now);

// The custom export's name: short name, a blank, the data row count, "pcs ", MMdd and hhmm
// (hour on the locale's clock, 12-hour without a marker when it is not the 24-hour one).
std::string customExportName(std::string_view shortName, int dataRows, const LocalDateTime& now,
                             bool system24Hour);

// A default name made usable as a file name: characters no file name may hold (\ / : * ? " < >
// |, control characters) become "_", and trailing dots and blanks are dropped.
std::string safeFileName(std::string_view name);

}  // namespace tarvo
