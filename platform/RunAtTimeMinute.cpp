#include "RunAtTimeMinute.h"

#include <QDate>
#include <QTime>

bool RunAtTimeMinute::IsLater(const SYSTEMTIME& time, const QDateTime& now) {
    const QDate date(time.year, time.month, time.day);
    if (!date.isValid() || time.year < 1970 || time.year > 9999 || time.hour > 23 ||
        time.minute > 59) {
        return false;
    }
    // Compared as wall-clock fields, as the scheduler reads them.
    const QDateTime local = now.toLocalTime();
    if (date != local.date()) {
        return date > local.date();
    }
    return time.hour * 60 + time.minute > local.time().hour() * 60 + local.time().minute();
}
