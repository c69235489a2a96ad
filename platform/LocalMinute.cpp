// SPDX-License-Identifier: GPL-3.0-or-later
#include "LocalMinute.h"

#include <algorithm>
#include <vector>

namespace {

long OffsetAt(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return local.tm_gmtoff;
}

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

}  // namespace

LocalMinute::Instants LocalMinute::Resolve(const SYSTEMTIME& wall) {
    Instants instants;
    if (!IsValid(wall)) {
        return instants;
    }
    std::tm fields{};
    fields.tm_year = wall.year - 1900;
    fields.tm_mon = wall.month - 1;
    fields.tm_mday = wall.day;
    fields.tm_hour = wall.hour;
    fields.tm_min = wall.minute;
    // The wall-clock reading taken as if it were UTC; the moments it names
    // are this less the offset in force at them. A day either side holds
    // every offset a shift of the clock can bring.
    const std::time_t asUtc = timegm(&fields);
    std::vector<long> offsets = {OffsetAt(asUtc - 86400), OffsetAt(asUtc), OffsetAt(asUtc + 86400)};
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<std::time_t> moments;
    for (const long offset : offsets) {
        const std::time_t moment = asUtc - offset;
        if (OffsetAt(moment) == offset) {
            moments.push_back(moment);
        }
    }
    instants.valid = true;
    if (!moments.empty()) {
        std::sort(moments.begin(), moments.end());
        instants.first = moments.front();
        instants.last = moments.back();
        return instants;
    }
    // In a gap: the clock moved from the smaller offset to the larger one
    // between these two moments; find the moment it moved.
    std::time_t before = asUtc - offsets.back();
    std::time_t after = asUtc - offsets.front();
    const long offsetBefore = OffsetAt(before);
    while (after - before > 1) {
        const std::time_t middle = before + (after - before) / 2;
        if (OffsetAt(middle) == offsetBefore) {
            before = middle;
        } else {
            after = middle;
        }
    }
    // Shifts fall on whole minutes; rounded up all the same, so that the
    // moment is one the clock shows.
    const std::time_t shift = Floor(after + 59);
    instants.skipped = true;
    instants.first = shift;
    instants.last = shift;
    return instants;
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
