#include "core/date_time_text.h"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

struct Case {
    int style;
    int part;
    int hourMode;
    bool system24Hour;
    const char* expected;
};

TEST(DateTimeText, PicturesByStylePartAndHourMode) {
    const LocalDateTime afternoon{2026, 1, 31, 14, 5, 9};
    const Case cases[] = {
        // Part 0: date, its trailing blank, then the time.
        {0, 0, 2, false, "2026年01月31日 14时05分09秒"},
        {1, 0, 2, false, "2026-01-31 14:05:09"},
        {2, 0, 1, false, "2026/01/31 02/05/09"},
        {3, 0, 2, false, "20260131140509"},
        // Styles outside 0..3 and parts outside 1..5 fall back to 0.
        {7, 0, 2, false, "2026年01月31日 14时05分09秒"},
        {-1, 9, 2, false, "2026年01月31日 14时05分09秒"},
        // Part 1 drops the trailing blank of the date picture.
        {0, 1, 0, false, "2026年01月31日"},
        {2, 1, 0, false, "2026/01/31"},
        {7, 1, 0, false, "2026年01月31日"},
        {0, 2, 0, false, "01月31日"},
        {3, 2, 0, false, "0131"},
        {1, 3, 2, false, "14:05:09"},
        {1, 5, 1, false, "05:09"},
        // Hour mode 2 forces the 24-hour clock, 1 the 12-hour clock with no marker.
        {1, 4, 2, false, "14:05"},
        {1, 4, 1, true, "02:05"},
        // Any other hour mode follows the locale's flag.
        {1, 4, 0, true, "14:05"},
        {1, 4, 0, false, "02:05"},
        {3, 4, 5, true, "1405"},
        {3, 4, 5, false, "0205"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dateTimeText(afternoon, c.style, c.part, c.hourMode, c.system24Hour), c.expected)
            << "style " << c.style << " part " << c.part << " hour mode " << c.hourMode;
    }
}

TEST(DateTimeText, TwelveHourClockAroundMidnightAndNoon) {
    const struct {
        int hour;
        const char* twelve;
        const char* twentyFour;
    } hours[] = {{0, "12:00", "00:00"}, {1, "01:00", "01:00"}, {12, "12:00", "12:00"},
                 {13, "01:00", "13:00"}, {23, "11:00", "23:00"}};
    for (const auto& h : hours) {
        const LocalDateTime time{2020, 7, 20, h.hour, 0, 0};
        EXPECT_EQ(dateTimeText(time, 1, DateTimePart::HourMinute, HourMode::TwelveHour, true),
                  h.twelve);
        EXPECT_EQ(dateTimeText(time, 1, DateTimePart::HourMinute, HourMode::TwentyFour, false),
                  h.twentyFour);
    }
}

TEST(DateTimeText, PictureLettersAndLiterals) {
    const LocalDateTime time{2007, 3, 4, 5, 6, 7};
    EXPECT_EQ(formatDateTimePicture(time, "yy/M/d H:m:s h"), "07/3/4 5:6:7 5");
    EXPECT_EQ(formatDateTimePicture(time, "yyyy年 at HH"), "2007年 at 05");
    EXPECT_EQ(formatDateTimePicture(time, ""), "");
}

}  // namespace
}  // namespace tarvo
