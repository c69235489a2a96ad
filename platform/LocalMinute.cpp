// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalMinute.h"

#include <cstdint>

namespace {

bool IsValid(const SYSTEMTIME& wall) {
    static const int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (wall.year < 1970 || wall.year > 9999 || wall.month < 1 || wall.month > 12 || wall.day < 1 ||
        wall.hour > 23 || wall.minute > 59) {
        return false;
    }
    const bool leap = (wall.year % 4 == 0 && wall.year % 100 != 0) || wall.year % 400 == 0;
    const int days = DAYS[wall.month - 1] + (wall.month == 2 && leap ? 1 : 0);
    return wall.day <= days;
}

// timegm() of a valid wall-clock reading, without its normalising search:
// days since 1970-01-01 by the proleptic Gregorian calendar.
std::time_t AsUtc(const SYSTEMTIME& wall) {
    const std::int64_t month = wall.month;
    const std::int64_t year = std::int64_t{wall.year} - (month <= 2 ? 1 : 0);
    const std::int64_t era = year / 400;  // the years are never negative here
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + wall.day - 1;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    return static_cast<std::time_t>(days * 86400 + std::int64_t{wall.hour} * 3600 +
                                    std::int64_t{wall.minute} * 60);
}

// Up to three distinct values in ascending order.
struct SortedSet {
    long values[3] = {};
    int size = 0;
    void Insert(long value) {
        int at = 0;
        while (at < size && values[at] < value) {
            ++at;
        }
        if (at < size && values[at] == value) {
            return;
        }
        for (int i = size; i > at; --i) {
            values[i] = values[i - 1];
        }
        values[at] = value;
        ++size;
    }
};

template <class OffsetAt>
LocalMinute::Instants ResolveWith(const SYSTEMTIME& wall, OffsetAt offsetAt) {
    LocalMinute::Instants instants;
    if (!IsValid(wall)) {
        return instants;
    }
    // The wall-clock reading taken as if it were UTC; the moments it names
    // are this less the offset in force at them. A day either side holds
    // every offset a shift of the clock can bring.
    const std::time_t asUtc = AsUtc(wall);
    SortedSet offsets;
    offsets.Insert(offsetAt(asUtc - 86400));
    offsets.Insert(offsetAt(asUtc));
    offsets.Insert(offsetAt(asUtc + 86400));
    // Offsets ascending: the moments come out descending.
    bool found = false;
    for (int i = 0; i < offsets.size; ++i) {
        const std::time_t moment = asUtc - offsets.values[i];
        if (offsetAt(moment) == offsets.values[i]) {
            instants.first = moment;
            if (!found) {
                instants.last = moment;
            }
            found = true;
        }
    }
    instants.valid = true;
    if (found) {
        return instants;
    }
    // In a gap: the clock moved from the smaller offset to the larger one
    // between these two moments; find the moment it moved.
    std::time_t before = asUtc - offsets.values[offsets.size - 1];
    std::time_t after = asUtc - offsets.values[0];
    const long offsetBefore = offsetAt(before);
    while (after - before > 1) {
        const std::time_t middle = before + (after - before) / 2;
        if (offsetAt(middle) == offsetBefore) {
            before = middle;
        } else {
            after = middle;
        }
    }
    // Shifts fall on whole minutes; rounded up all the same, so that the
    // moment is one the clock shows.
    const std::time_t shift = LocalMinute::Floor(after + 59);
    instants.skipped = true;
    instants.first = shift;
    instants.last = shift;
    return instants;
}

}  // namespace

LocalMinute::Instants LocalMinute::Resolve(const SYSTEMTIME& wall) {
    return ResolveWith(wall, LocalOffsets::Direct);
}

LocalMinute::Instants LocalMinute::Resolve(const SYSTEMTIME& wall, LocalOffsets& offsets) {
    if (IsValid(wall)) {
        // Most minutes lie days away from any shift: with one offset all
        // through the day before, the day and the day after, which are all
        // the moments the minute can name, it names exactly one.
        const std::time_t asUtc = AsUtc(wall);
        long offset = 0;
        if (offsets.SteadyAround(asUtc, &offset) && offset > -86400 && offset < 86400) {
            Instants instants;
            instants.valid = true;
            instants.first = asUtc - offset;
            instants.last = instants.first;
            return instants;
        }
    }
    return ResolveWith(wall, [&offsets](std::time_t moment) { return offsets.At(moment); });
}

SYSTEMTIME LocalMinute::At(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    SYSTEMTIME time;
    time.year = static_cast<std::uint16_t>(local.tm_year + 1900);
    time.month = static_cast<std::uint16_t>(local.tm_mon + 1);
    time.day = static_cast<std::uint16_t>(local.tm_mday);
    time.hour = static_cast<std::uint16_t>(local.tm_hour);
    time.minute = static_cast<std::uint16_t>(local.tm_min);
    return time;
}
