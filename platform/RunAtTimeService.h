#pragma once

#include <QString>

#include "SystemTime.h"

// The operating system's service that starts a program file at a local
// minute, without arguments. The programs install a backend; tests install a
// recorder. A newer registration for the same program file replaces the
// older one.
class RunAtTimeService {
public:
    virtual ~RunAtTimeService();

    // Registers `program` to be started at `time` (local, minute precision).
    // Returns false when the registration could not be made; callers that
    // follow the launch contract do not act on the result.
    virtual bool RunAppAtTime(const QString& program, const SYSTEMTIME& time) = 0;

    // The service in use. Until one is installed, registrations are written
    // to standard error and refused.
    static RunAtTimeService& Current();
    // Installs `service` (not owned) and returns the one it replaces; null
    // restores the fallback.
    static RunAtTimeService* Install(RunAtTimeService* service);
};
