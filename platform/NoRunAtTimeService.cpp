// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoRunAtTimeService.h"

#include <cstdio>

#include "RunAtTimeMinute.h"

// Refuses each registration with a failed result, and prints the longer message to standard error
// only the first time a future minute is asked for.
const char* const NoRunAtTimeService::MESSAGE =
    "Reminders cannot be scheduled on this system: neither a systemd user session nor the at "
    "daemon (atd) is running.";
const char* const NoRunAtTimeService::REASON =
    "neither a systemd user session nor the at daemon (atd) is running";

RunAtTimeService::Result NoRunAtTimeService::RunAppAtTime(const QString& /*program*/,
                                                          std::time_t when) {
    // A minute that is already here or gone would not be scheduled anywhere.
    if (!RunAtTimeMinute::IsLater(when, std::time(nullptr))) {
        // Returns before the notice, so a request that came too late does not use up the one
        // message this object prints.
        return Result::Failed(QStringLiteral("the time has already come"));
    }
    if (!told) {
        told = true;
        std::fprintf(stderr, "%s\n", MESSAGE);
    }
    return Result::Failed(QString::fromLatin1(REASON));
}
