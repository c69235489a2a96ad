// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <limits>
#include <vector>

// The offset of local time from UTC at given moments, exactly as
// localtime_r gives it, for one pass over many reminders: asking the C
// library for every moment costs several conversions a note.
//
// Each UTC day looked at is asked about once, at its start and at the start
// of the next; a day whose two ends agree keeps that offset throughout (no
// zone shifts its clock and back within a day). A day whose ends differ
// holds a shift, and every moment in it is asked about as before. The rules
// in force (TZ) are those of the object's lifetime: make one for each pass.
class LocalOffsets {
public:
    long At(std::time_t moment);
    // True when the offset is one and the same all through the day of
    // `moment` and the day either side of it, as At finds it; `offset` is
    // then that offset.
    bool SteadyAround(std::time_t moment, long* offset);

    // The same, one conversion for each call.
    static long Direct(std::time_t moment);

private:
    static constexpr std::int64_t EMPTY = std::numeric_limits<std::int64_t>::min();
    static constexpr long UNKNOWN = -1000000;  // no real offset is this large
    static constexpr long SHIFTS = -1000001;
    // What is known of one day.
    struct Day {
        std::int64_t day = EMPTY;
        long start = 0;          // the offset at its first second
        long through = UNKNOWN;  // the offset all through it, or SHIFTS
    };

    // The day's entry, made when missing.
    Day& Find(std::int64_t day);
    // The cell for `day`: its entry, or the empty one it belongs in.
    Day& CellFor(std::int64_t day);
    long StartOf(std::int64_t day);
    // The offset all through `day`, or SHIFTS.
    long ThroughOf(std::int64_t day);

    // Open addressing: a pass looks up every reminder's days.
    std::vector<Day> table;
    std::size_t used = 0;
    // The day last looked at, which the next moment often falls in too.
    bool hasLast = false;
    std::int64_t lastDay = 0;
    long lastOffset = 0;
};
