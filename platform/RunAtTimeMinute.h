#pragma once

#include <QDateTime>

#include "SystemTime.h"

// The minute a run-at-time registration names, in local wall-clock time.
class RunAtTimeMinute {
public:
    // True when `time` names a real calendar minute after the one `now` falls
    // in. A registration for the current or a past minute would fire at once
    // or never, so the backends refuse it.
    static bool IsLater(const SYSTEMTIME& time, const QDateTime& now);
};
