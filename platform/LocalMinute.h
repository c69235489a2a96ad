// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>

#include "LocalOffsets.h"
#include "SystemTime.h"

// Where a local wall-clock minute falls in absolute time, by the time zone
// rules in force (TZ, else /etc/localtime). Most minutes happen once; one in
// the hour the clock repeats in autumn happens twice; one in the gap the clock
// skips in spring never happens.
class LocalMinute {
public:
    struct Instants {
        bool valid = false;    // a real date and time of day
        bool skipped = false;  // the clock jumps over it
        // The first and the last moment the clock shows this minute; equal
        // unless the minute is repeated. For a skipped minute both are the
        // first moment after the gap.
        std::time_t first = 0;
        std::time_t last = 0;
    };

    static Instants Resolve(const SYSTEMTIME& wall);
    // The same, for one of many looked up in one pass: `offsets` keeps what
    // it learnt of the zone for the next.
    static Instants Resolve(const SYSTEMTIME& wall, LocalOffsets& offsets);
    // The local year, month, day, hour and minute at `moment`; the other
    // fields 0.
    static SYSTEMTIME At(std::time_t moment);
    // The start of the minute `moment` falls in.
    static std::time_t Floor(std::time_t moment) { return moment - ((moment % 60) + 60) % 60; }
};
