// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>

// The minute a run-at-time registration names.
class RunAtTimeMinute {
public:
    // True when `when` falls in a minute after the one `now` falls in. A
    // registration for the current or a past minute would fire at once or
    // never, so the backends refuse it.
    static bool IsLater(std::time_t when, std::time_t now);
};
