/*
 * Supplies the current local time and the system locale's clock convention to the date and time
 * formatter.
 */
#include "platform/local_clock.h"

#include <QDateTime>
#include <QLocale>

namespace tarvo {

LocalDateTime currentLocalDateTime() {
    // Date and time come from one reading, so they cannot fall on different sides of midnight.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    return {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
}

bool localeUses24HourClock() {
    return QLocale::system().timeFormat(QLocale::ShortFormat).contains(QLatin1Char('H'));
}

std::string dateTimeTextNow(int style, DateTimePart part, HourMode hourMode) {
    return dateTimeText(currentLocalDateTime(), style, part, hourMode, localeUses24HourClock());
}

}  // namespace tarvo
