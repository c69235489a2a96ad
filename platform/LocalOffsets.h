// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <ctime>
#include <unordered_map>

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

    // The same, one conversion for each call.
    static long Direct(std::time_t moment);

private:
    static constexpr long SHIFTS = -1000000;  // no real offset is this large

    long StartOf(std::int64_t day);

    // The offset through each day looked at, or SHIFTS.
    std::unordered_map<std::int64_t, long> days;
    // The offset at the first second of each day probed.
    std::unordered_map<std::int64_t, long> starts;
    // The day last looked at, which the next moment most often falls in too.
    bool hasLast = false;
    std::int64_t lastDay = 0;
    long lastOffset = 0;
};
