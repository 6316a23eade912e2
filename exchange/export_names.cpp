/*
 * Builds the text of export file names from a service name, a row count and a local time. The
 * builders return their text as composed; replacing characters a file name cannot hold is a
 * separate step, safeFileName, which none of them calls.
 */
#include "exchange/export_names.h"

namespace tarvo {

std::string serviceShortName(std::string_view serviceName) {
    const std::size_t dot = serviceName.rfind('.');
    // A name ending in a dot is returned whole, as the part after the dot would be empty.
    if (dot == std::string_view::npos || dot + 1 == serviceName.size()) return std::string(serviceName);
    return std::string(serviceName.substr(dot + 1));
}

std::string chineseDateTimeText(const LocalDateTime& time) {
    std::string text = std::to_string(time.year) + "年" + std::to_string(time.month) + "月" +
                       std::to_string(time.day) + "日";
    // The smallest non-zero unit decides how far the time is written: 8:00:05 gives "8时0分5秒",
    // 8:00:00 gives "8时", and midnight leaves the date alone.
    if (time.second != 0) {
        text += std::to_string(time.hour) + "时" + std::to_string(time.minute) + "分" +
                std::to_string(time.second) + "秒";
    } else if (time.minute != 0) {
        text += std::to_string(time.hour) + "时" + std::to_string(time.minute) + "分";
    } else if (time.hour != 0) {
        text += std::to_string(time.hour) + "时";
    }
    return text;
}

std::string oneClickExportName(std::string_view shortName, const LocalDateTime& now) {
    return std::string(shortName) + chineseDateTimeText(now);
}

std::string customExportName(std::string_view shortName, int dataRows, const LocalDateTime& now,
                             bool system24Hour) {
    return std::string(shortName) + " " + std::to_string(dataRows) + "pcs " +
           dateTimeText(now, 3, DateTimePart::MonthDay, HourMode::System, system24Hour) +
           dateTimeText(now, 3, DateTimePart::HourMinute, HourMode::System, system24Hour);
}

// Turns "a/b. " into "a_b"; a name made up only of dots and spaces comes back empty.
std::string safeFileName(std::string_view name) {
    std::string out;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        const bool refused = c < 0x20 || c == 0x7F || std::string_view("\\/:*?\"<>|").find(ch) != std::string_view::npos;
        out += refused ? '_' : ch;
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    return out;
}

}  // namespace tarvo
