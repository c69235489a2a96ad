// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "SystemTime.h"

// A local wall-clock minute as the records hold it.
inline SYSTEMTIME Wall(int year, int month, int day, int hour, int minute) {
    SYSTEMTIME time;
    time.year = static_cast<std::uint16_t>(year);
    time.month = static_cast<std::uint16_t>(month);
    time.day = static_cast<std::uint16_t>(day);
    time.hour = static_cast<std::uint16_t>(hour);
    time.minute = static_cast<std::uint16_t>(minute);
    return time;
}
