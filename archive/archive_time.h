#pragma once
// Times of the results archive (seconds since 1970, UTC) as the operator reads them, in local time.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

std::int64_t archiveNow();
// "2026-12-14 10:42" in local time.
std::string localTimeText(std::int64_t seconds);
// "2026-12-14" in local time.
std::string localDateText(std::int64_t seconds);
// The local midnight that starts the day "YYYY-MM-DD"; nullopt for any other text.
std::optional<std::int64_t> localDayStart(std::string_view date);

}  // namespace tarvo
