// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunAtTimeMinute.h"

#include "LocalMinute.h"

// Compares whole minutes, so 10:05:59 is not later than 10:05:00.
bool RunAtTimeMinute::IsLater(std::time_t when, std::time_t now) {
    return LocalMinute::Floor(when) > LocalMinute::Floor(now);
}
