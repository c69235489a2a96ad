// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalMinute.h"

#include <gtest/gtest.h>

#include "TimeZone.h"
#include "WallTime.h"

namespace {

// Expected moments from the zone database (Python's zoneinfo), in seconds
// since the epoch.
TEST(LocalMinuteTest, MinutesTheClockSkipsOrRepeatsResolveToMoments) {
    struct Case {
        const char* zone;
        SYSTEMTIME wall;
        bool skipped;
        std::time_t first;
        std::time_t last;
    };
    const Case cases[] = {
        // Spring gap 02:00-03:00: 02:30 comes at 03:00 CEST.
        {"Europe/Berlin", Wall(2027, 3, 28, 2, 30), true, 1806195600, 1806195600},
        {"Europe/Berlin", Wall(2027, 3, 28, 1, 59), false, 1806195540, 1806195540},
        {"Europe/Berlin", Wall(2027, 3, 28, 3, 0), false, 1806195600, 1806195600},
        // Autumn: 02:00-03:00 happens twice, an hour apart.
        {"Europe/Berlin", Wall(2027, 10, 31, 2, 30), false, 1824942600, 1824946200},
        {"Europe/Berlin", Wall(2027, 10, 31, 2, 5), false, 1824941100, 1824944700},
        {"Europe/Berlin", Wall(2027, 10, 31, 3, 0), false, 1824948000, 1824948000},
        {"Europe/Berlin", Wall(2027, 1, 31, 23, 59), false, 1801436340, 1801436340},
        {"America/New_York", Wall(2027, 3, 14, 2, 30), true, 1805007600, 1805007600},
        {"America/New_York", Wall(2027, 11, 7, 1, 30), false, 1825565400, 1825569000},
        // The year ends here after it has in UTC.
        {"America/New_York", Wall(2027, 12, 31, 23, 59), false, 1830315540, 1830315540},
        {"America/New_York", Wall(2028, 1, 1, 0, 0), false, 1830315600, 1830315600},
        // A shift of half an hour: 02:00-02:30 is skipped, 01:30-02:00 repeated.
        {"Australia/Lord_Howe", Wall(2027, 10, 3, 2, 15), true, 1822491000, 1822491000},
        {"Australia/Lord_Howe", Wall(2027, 4, 4, 1, 45), false, 1806763500, 1806765300},
        {"Australia/Lord_Howe", Wall(2027, 4, 4, 2, 0), false, 1806766200, 1806766200},
        {"UTC", Wall(2027, 12, 31, 23, 59), false, 1830297540, 1830297540},
        {"UTC", Wall(2028, 2, 29, 12, 0), false, 1835438400, 1835438400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.zone << " " << c.wall.year << "-" << c.wall.month << "-" << c.wall.day
                     << " " << c.wall.hour << ":" << c.wall.minute);
        TimeZone zone(c.zone);
        const LocalMinute::Instants instants = LocalMinute::Resolve(c.wall);
        EXPECT_TRUE(instants.valid);
        EXPECT_EQ(instants.skipped, c.skipped);
        EXPECT_EQ(instants.first, c.first);
        EXPECT_EQ(instants.last, c.last);
        if (!c.skipped) {
            // Read back, each moment shows the same minute.
            const SYSTEMTIME back = LocalMinute::At(c.last);
            EXPECT_EQ(back.hour, c.wall.hour);
            EXPECT_EQ(back.minute, c.wall.minute);
        }
    }
}

TEST(LocalMinuteTest, TimesThatAreNoTimesAreNotValid) {
    TimeZone zone("Europe/Berlin");
    for (const SYSTEMTIME& wall :
         {Wall(2027, 2, 29, 12, 0), Wall(2027, 13, 1, 0, 0), Wall(2027, 4, 31, 0, 0),
          Wall(2027, 1, 1, 24, 0), Wall(2027, 1, 1, 23, 60), Wall(0, 0, 0, 0, 0),
          Wall(1969, 12, 31, 23, 59), Wall(2027, 0, 1, 0, 0)}) {
        EXPECT_FALSE(LocalMinute::Resolve(wall).valid)
            << wall.year << "-" << wall.month << "-" << wall.day << " " << wall.hour << ":"
            << wall.minute;
    }
}

}  // namespace
