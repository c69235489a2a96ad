#include "RunAtTimeMinute.h"

#include <gtest/gtest.h>

namespace {

SYSTEMTIME Minute(int year, int month, int day, int hour, int minute) {
    SYSTEMTIME time;
    time.year = static_cast<std::uint16_t>(year);
    time.month = static_cast<std::uint16_t>(month);
    time.day = static_cast<std::uint16_t>(day);
    time.hour = static_cast<std::uint16_t>(hour);
    time.minute = static_cast<std::uint16_t>(minute);
    return time;
}

TEST(RunAtTimeMinuteTest, OnlyARealMinuteAfterTheCurrentOneIsLater) {
    const QDateTime now(QDate(2026, 3, 14), QTime(10, 29, 45));
    struct Case {
        SYSTEMTIME time;
        bool later;
    };
    const Case cases[] = {
        {Minute(2026, 3, 14, 10, 30), true},   // the next minute, 15 s away
        {Minute(2026, 3, 14, 10, 29), false},  // the current minute
        {Minute(2026, 3, 14, 10, 28), false}, {Minute(2026, 3, 14, 9, 59), false},
        {Minute(2026, 3, 13, 23, 59), false}, {Minute(2026, 3, 15, 0, 0), true},
        {Minute(2027, 1, 1, 0, 0), true},     {Minute(2025, 12, 31, 23, 59), false},
        {Minute(2026, 3, 14, 11, 0), true},   {Minute(2026, 2, 30, 12, 0), false},  // no such day
        {Minute(2026, 13, 1, 12, 0), false},  {Minute(2026, 3, 14, 24, 0), false},
        {Minute(2026, 3, 14, 11, 60), false}, {Minute(0, 0, 0, 0, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::asprintf("%04u-%02u-%02u %02u:%02u", c.time.year, c.time.month,
                                       c.time.day, c.time.hour, c.time.minute)
                         .toStdString());
        EXPECT_EQ(RunAtTimeMinute::IsLater(c.time, now), c.later);
    }
}

}  // namespace
