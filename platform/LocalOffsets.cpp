// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalOffsets.h"

namespace {

constexpr std::int64_t DAY = 86400;

std::int64_t DayOf(std::time_t moment) {
    const auto seconds = static_cast<std::int64_t>(moment);
    return seconds >= 0 ? seconds / DAY : -((-seconds + DAY - 1) / DAY);
}

}  // namespace

long LocalOffsets::Direct(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

long LocalOffsets::StartOf(std::int64_t day) {
    const auto found = starts.find(day);
    if (found != starts.end()) {
        return found->second;
    }
    const long offset = Direct(static_cast<std::time_t>(day * DAY));
    starts.emplace(day, offset);
    return offset;
}

long LocalOffsets::At(std::time_t moment) {
    const std::int64_t day = DayOf(moment);
    if (!hasLast || day != lastDay) {
        const auto found = days.find(day);
        long offset = 0;
        if (found != days.end()) {
            offset = found->second;
        } else {
            const long start = StartOf(day);
            offset = start == StartOf(day + 1) ? start : SHIFTS;
            days.emplace(day, offset);
        }
        hasLast = true;
        lastDay = day;
        lastOffset = offset;
    }
    return lastOffset != SHIFTS ? lastOffset : Direct(moment);
}
