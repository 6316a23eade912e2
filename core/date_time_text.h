#pragma once
// Date and time texts in the program's fixed pictures: the label's "日期" and "时间" values and
// the export's default file names. Qt-free: the caller passes the local time and whether the
// user's locale uses the 24-hour clock (platform/local_clock.h reads both).
#include <string>
#include <string_view>

namespace tarvo {

// A local calendar time, fields as a person reads them (month 1..12, hour 0..23).
struct LocalDateTime {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Which pieces dateTimeText shows.
enum class DateTimePart : int {
    DateAndTime = 0,  // full date (with its trailing blank, if the style has one) + full time
    Date = 1,         // full date, surrounding blanks removed
    MonthDay = 2,
    Time = 3,
    HourMinute = 4,
    MinuteSecond = 5,
};

// How "hh" in a time picture is read.
enum class HourMode : int {
    System = 0,      // 24-hour when the locale uses it, else 12-hour
    TwelveHour = 1,  // "hh" stays: 12-hour, no AM/PM marker
    TwentyFour = 2,  // every "hh" becomes "HH"
};

// Styles 0..3 pick the picture row: 0 "yyyy年MM月dd日 " / "hh时mm分ss秒", 1 "yyyy-MM-dd " /
// "hh:mm:ss", 2 "yyyy/MM/dd " / "hh/mm/ss", 3 "yyyyMMdd" / "hhmmss"; any other style is 0.
// Part and hour mode values outside their enums count as DateAndTime and System.
std::string dateTimeText(const LocalDateTime& time, int style, int part, int hourMode,
                         bool system24Hour);

inline std::string dateTimeText(const LocalDateTime& time, int style, DateTimePart part,
                                HourMode hourMode, bool system24Hour) {
    return dateTimeText(time, style, static_cast<int>(part), static_cast<int>(hourMode),
                        system24Hour);
}

// Formats a picture: yyyy/yy year, MM/M month, dd/d day, hh/h 12-hour hour, HH/H 24-hour
// hour, mm/m minute, ss/s second (doubled letters zero-padded); other characters are copied.
std::string formatDateTimePicture(const LocalDateTime& time, std::string_view picture);

}  // namespace tarvo
