#pragma once
// The local time and the user's clock convention, for core/date_time_text.h.
#include "core/date_time_text.h"

#include <string>

namespace tarvo {

// Now, on the local calendar.
LocalDateTime currentLocalDateTime();

// True when the user's locale writes times on the 24-hour clock (its short time format uses
// "H" rather than "h").
bool localeUses24HourClock();

// dateTimeText for now, with the locale's clock convention.
std::string dateTimeTextNow(int style, DateTimePart part, HourMode hourMode);

}  // namespace tarvo
