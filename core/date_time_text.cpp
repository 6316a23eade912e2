/*
 * Turns a calendar time into text in two stages. Style and part first pick a date picture, a time
 * picture or both from a fixed table, then the formatter replaces each run of picture letters with
 * a number. The hour mode is settled in between by rewriting the time picture, so the formatter
 * needs no knowledge of the locale. Field values are not checked against the calendar.
 */
#include "core/date_time_text.h"

#include "core/text_replace.h"

#include <array>

namespace tarvo {
namespace {

struct StylePictures {
    std::string_view fullDate;
    std::string_view fullTime;
    std::string_view monthDay;
    std::string_view hourMinute;
    std::string_view minuteSecond;
};

// The index is the style number. The blank ending the first three full dates parts date from time
// when both are shown; the last style runs them together, as in 20260131140500.
constexpr std::array<StylePictures, 4> kStyles{{
    {"yyyy年MM月dd日 ", "hh时mm分ss秒", "MM月dd日", "hh时mm分", "mm分ss秒"},
    {"yyyy-MM-dd ", "hh:mm:ss", "MM-dd", "hh:mm", "mm:ss"},
    {"yyyy/MM/dd ", "hh/mm/ss", "MM/dd", "hh/mm", "mm/ss"},
    {"yyyyMMdd", "hhmmss", "MMdd", "hhmm", "mmss"},
}};

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// Pads with zeros but never cuts: 5 at width 2 gives "05", 123 stays "123". A minus sign is
// dropped.
void appendNumber(std::string& out, int value, std::size_t width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    out += digits;
}

}  // namespace

std::string formatDateTimePicture(const LocalDateTime& time, std::string_view picture) {
    std::string out;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char letter = picture[i];
        std::size_t run = 1;
        while (i + run < picture.size() && picture[i + run] == letter) ++run;
        // Longer runs still pad to two digits, so "MMM" in March gives "03".
        const std::size_t width = run >= 2 ? 2 : 1;
        switch (letter) {
        case 'y':
            // For 2005, "yyy" or longer gives "2005", "yy" gives "05" and "y" gives "5".
            if (run >= 3)
                appendNumber(out, time.year, 4);
            else
                appendNumber(out, time.year % 100, width);
            break;
        case 'M': appendNumber(out, time.month, width); break;
        case 'd': appendNumber(out, time.day, width); break;
        case 'H': appendNumber(out, time.hour, width); break;
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        case 'h': appendNumber(out, time.hour % 12 == 0 ? 12 : time.hour % 12, width); break;
        case 'm': appendNumber(out, time.minute, width); break;
        case 's': appendNumber(out, time.second, width); break;
        // Multi-byte UTF-8 characters such as 年 pass through whole, since none of their bytes
        // equals an ASCII letter.
        default: out.append(picture.substr(i, run)); break;
        }
        i += run;
    }
    return out;
}

std::string dateTimeText(const LocalDateTime& time, int style, int part, int hourMode,
                         bool system24Hour) {
    const StylePictures& pictures = kStyles[(style >= 0 && style <= 3) ? style : 0];
    // A picture left empty formats to nothing, so the join at the end suits every part.
    std::string_view datePicture;
    std::string_view timePicture;
    switch (static_cast<DateTimePart>(part)) {
    case DateTimePart::Date: datePicture = trimBlanks(pictures.fullDate); break;
    case DateTimePart::MonthDay: datePicture = pictures.monthDay; break;
    case DateTimePart::Time: timePicture = pictures.fullTime; break;
    case DateTimePart::HourMinute: timePicture = pictures.hourMinute; break;
    case DateTimePart::MinuteSecond: timePicture = pictures.minuteSecond; break;
    default:
        datePicture = pictures.fullDate;
        timePicture = pictures.fullTime;
        break;
    }
    bool twentyFour = system24Hour;
    if (hourMode == static_cast<int>(HourMode::TwelveHour)) twentyFour = false;
    if (hourMode == static_cast<int>(HourMode::TwentyFour)) twentyFour = true;
    // At 14:05 "HH:mm" gives "14:05", while "hh:mm" gives "02:05".
    const std::string time24 = twentyFour ? replaceAll(timePicture, "hh", "HH") : std::string(timePicture);
    return formatDateTimePicture(time, datePicture) + formatDateTimePicture(time, time24);
}

}  // namespace tarvo
