/*
 * Converts between the archive's UTC seconds and local calendar text. Formatting goes through
 * localParts, and localDayStart does the reverse for a bare date, rejecting text that is not a
 * real day.
 */
#include "archive/archive_time.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tarvo {

namespace {

std::tm localParts(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &t);
#else
    localtime_r(&t, &parts);
#endif
    return parts;
}

}  // namespace

std::int64_t archiveNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string localTimeText(std::int64_t seconds) {
    const std::tm t = localParts(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                  t.tm_min);
    return text;
}

// The first 10 characters are the date part of "YYYY-MM-DD hh:mm".
std::string localDateText(std::int64_t seconds) { return localTimeText(seconds).substr(0, 10); }

std::optional<std::int64_t> localDayStart(std::string_view date) {
    // The length is settled first, which keeps the fixed positions used below inside the text.
    if (date.size() != 10 || date[4] != '-' || date[7] != '-') return std::nullopt;
    int fields[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8};
    const int lengths[3] = {4, 2, 2};
    for (int f = 0; f < 3; ++f) {
        for (int k = 0; k < lengths[f]; ++k) {
            const char c = date[static_cast<std::size_t>(starts[f] + k)];
            if (c < '0' || c > '9') return std::nullopt;
            fields[f] = fields[f] * 10 + (c - '0');
        }
    }
    if (fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31) return std::nullopt;
    std::tm parts{};
    parts.tm_year = fields[0] - 1900;
    parts.tm_mon = fields[1] - 1;
    parts.tm_mday = fields[2];
    // Lets mktime work out whether daylight saving applies on that date; a fixed 0 could shift
    // midnight by an hour.
    parts.tm_isdst = -1;
    const std::time_t start = std::mktime(&parts);
    // mktime normalises impossible days: 2026-02-30 becomes 2 March, so tm_mday is 2 instead of 30
    // and the text is refused.
    if (start == static_cast<std::time_t>(-1) || parts.tm_mday != fields[2]) return std::nullopt;
    return static_cast<std::int64_t>(start);
}

}  // namespace tarvo
