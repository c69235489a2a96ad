// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The platform's date and time: eight unsigned 16-bit fields, local time.
// Reminder times use only year, month, day, hour and minute; the other three
// stay 0, which is also what a run-at-time registration receives.
struct SYSTEMTIME {
    std::uint16_t year = 0;
    std::uint16_t month = 0;
    std::uint16_t dayOfWeek = 0;
    std::uint16_t day = 0;
    std::uint16_t hour = 0;
    std::uint16_t minute = 0;
    std::uint16_t second = 0;
    std::uint16_t milliseconds = 0;
};

static_assert(sizeof(SYSTEMTIME) == 16, "eight 16-bit fields, no padding");
