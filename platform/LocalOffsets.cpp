// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalOffsets.h"

namespace {

constexpr std::int64_t DAY = 86400;

// Rounds down, also before 1970, where plain division would round towards zero: moment -1 gives
// -(86400 / 86400), day -1, not day 0.
std::int64_t DayOf(std::time_t moment) {
    const auto seconds = static_cast<std::int64_t>(moment);
    return seconds >= 0 ? seconds / DAY : -((-seconds + DAY - 1) / DAY);
}

// `mask` is the table size less one, the size being a power of two.
std::size_t CellOf(std::int64_t day, std::size_t mask) {
    return static_cast<std::size_t>((static_cast<std::uint64_t>(day) * 0x9E3779B97F4A7C15ull) >>
                                    32) &
           mask;
}

}  // namespace

long LocalOffsets::Direct(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

// Probes cell by cell, wrapping at the end. The search ends because Find keeps at least half the
// cells empty; the table must not be empty.
LocalOffsets::Day& LocalOffsets::CellFor(std::int64_t day) {
    const std::size_t mask = table.size() - 1;
    for (std::size_t cell = CellOf(day, mask);; cell = (cell + 1) & mask) {
        Day& entry = table[cell];
        if (entry.day == day || entry.day == EMPTY) {
            return entry;
        }
    }
}

LocalOffsets::Day& LocalOffsets::Find(std::int64_t day) {
    // Grows before the lookup, so the entry returned lies in the new table: 64 cells hold 32 days,
    // and the next call makes 128. The reference lasts only until the next Find.
    if (2 * (used + 1) > table.size()) {
        std::vector<Day> old(table.size() < 64 ? 64 : 2 * table.size());
        old.swap(table);
        for (const Day& entry : old) {
            if (entry.day != EMPTY) {
                CellFor(entry.day) = entry;
            }
        }
    }
    Day& entry = CellFor(day);
    if (entry.day == EMPTY) {
        entry.day = day;
        entry.start = Direct(static_cast<std::time_t>(day * DAY));
        ++used;
    }
    return entry;
}

long LocalOffsets::StartOf(std::int64_t day) {
    return Find(day).start;
}

long LocalOffsets::ThroughOf(std::int64_t day) {
    long through = Find(day).through;
    if (through == UNKNOWN) {
        const long start = StartOf(day);
        through = start == StartOf(day + 1) ? start : SHIFTS;
        // Looked up again: finding the next day may have moved the table.
        Find(day).through = through;
    }
    return through;
}

long LocalOffsets::At(std::time_t moment) {
    const std::int64_t day = DayOf(moment);
    // A day with a shift is remembered too, as SHIFTS, so its moments go straight to Direct.
    if (!hasLast || day != lastDay) {
        hasLast = true;
        lastDay = day;
        lastOffset = ThroughOf(day);
    }
    return lastOffset != SHIFTS ? lastOffset : Direct(moment);
}

bool LocalOffsets::SteadyAround(std::time_t moment, long* offset) {
    const std::int64_t day = DayOf(moment);
    const long through = ThroughOf(day);
    // Needs the starts of four days at most, each kept in the table for neighbouring lookups.
    // `offset` is left untouched on false.
    if (through == SHIFTS || ThroughOf(day - 1) != through || ThroughOf(day + 1) != through) {
        return false;
    }
    *offset = through;
    return true;
}
