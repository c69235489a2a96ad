// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalMinute.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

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
        {"Europe/Berlin", Wall(2026, 3, 29, 2, 30), true, 1774746000, 1774746000},
        {"Europe/Berlin", Wall(2026, 3, 29, 1, 59), false, 1774745940, 1774745940},
        {"Europe/Berlin", Wall(2026, 3, 29, 3, 0), false, 1774746000, 1774746000},
        {"Europe/Berlin", Wall(2026, 10, 25, 2, 30), false, 1792888200, 1792891800},
        {"Europe/Berlin", Wall(2026, 10, 25, 3, 0), false, 1792893600, 1792893600},
        {"UTC", Wall(2027, 12, 31, 23, 59), false, 1830297540, 1830297540},
        {"UTC", Wall(2028, 2, 29, 12, 0), false, 1835438400, 1835438400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.zone << " " << c.wall.year << "-" << c.wall.month << "-" << c.wall.day
                     << " " << c.wall.hour << ":" << c.wall.minute);
        TimeZone zone(c.zone);
        // Alone, and in a pass that looked at other days of the zone first.
        LocalOffsets offsets;
        LocalMinute::Resolve(Wall(c.wall.year, 1, 1, 12, 0), offsets);
        LocalMinute::Resolve(Wall(c.wall.year, 7, 1, 12, 0), offsets);
        for (const LocalMinute::Instants& instants :
             {LocalMinute::Resolve(c.wall), LocalMinute::Resolve(c.wall, offsets)}) {
            EXPECT_TRUE(instants.valid);
            EXPECT_EQ(instants.skipped, c.skipped);
            EXPECT_EQ(instants.first, c.first);
            EXPECT_EQ(instants.last, c.last);
        }
        if (!c.skipped) {
            // Read back, each moment shows the same minute.
            const SYSTEMTIME back = LocalMinute::At(c.last);
            EXPECT_EQ(back.hour, c.wall.hour);
            EXPECT_EQ(back.minute, c.wall.minute);
        }
    }
}

// A pass over many minutes learns the zone's offsets day by day; every
// minute of the days around a shift, taken in either order, resolves as it
// does alone.
TEST(LocalMinuteTest, APassResolvesEveryMinuteAsItIsResolvedAlone) {
    struct Case {
        const char* zone;
        SYSTEMTIME day;  // of a shift, where the zone has one
    };
    const Case cases[] = {
        {"Europe/Berlin", Wall(2026, 3, 29, 0, 0)},
        {"Europe/Berlin", Wall(2026, 10, 25, 0, 0)},
        {"America/New_York", Wall(2026, 11, 1, 0, 0)},
        {"Australia/Lord_Howe", Wall(2026, 10, 4, 0, 0)},
        {"Asia/Kolkata", Wall(2026, 3, 29, 0, 0)},
        {"UTC", Wall(2026, 12, 31, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zone << " " << c.day.month << "-" << c.day.day);
        TimeZone zone(c.zone);
        // Every minute of the clock on the day before, the day and the day
        // after: those skipped too.
        std::vector<SYSTEMTIME> minutes;
        std::tm noon{};
        noon.tm_year = c.day.year - 1900;
        noon.tm_mon = c.day.month - 1;
        noon.tm_mday = c.day.day;
        noon.tm_hour = 12;
        const std::time_t dayNoon = timegm(&noon);
        for (int day = -1; day <= 1; ++day) {
            const std::time_t moment = dayNoon + day * 86400;
            std::tm date{};
            gmtime_r(&moment, &date);
            for (int minute = 0; minute < 24 * 60; ++minute) {
                minutes.push_back(Wall(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday,
                                       minute / 60, minute % 60));
            }
        }
        for (const bool backwards : {false, true}) {
            LocalOffsets offsets;
            for (std::size_t i = 0; i < minutes.size(); ++i) {
                const SYSTEMTIME& wall = minutes[backwards ? minutes.size() - 1 - i : i];
                const LocalMinute::Instants alone = LocalMinute::Resolve(wall);
                const LocalMinute::Instants inPass = LocalMinute::Resolve(wall, offsets);
                ASSERT_EQ(inPass.skipped, alone.skipped) << wall.hour << ":" << wall.minute;
                ASSERT_EQ(inPass.first, alone.first) << wall.hour << ":" << wall.minute;
                ASSERT_EQ(inPass.last, alone.last) << wall.hour << ":" << wall.minute;
            }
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
