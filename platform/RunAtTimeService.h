// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <ctime>

// The operating system's service that starts a program file at a moment,
// without arguments. The programs install a backend; tests install a
// recorder. A newer registration for the same program file replaces the
// older one.
class RunAtTimeService {
public:
    struct Result {
        bool registered = false;
        // Why not, in words for the user; empty when registered.
        QString reason;

        explicit operator bool() const { return registered; }
        static Result Done() { return {true, QString()}; }
        static Result Failed(const QString& why) { return {false, why}; }
    };

    virtual ~RunAtTimeService();

    // Registers `program` to be started at `when`, a moment on a whole
    // minute. Taken as a moment rather than a local wall-clock reading, so
    // that a minute the clock repeats or skips is still one moment.
    virtual Result RunAppAtTime(const QString& program, std::time_t when) = 0;
    // What this service holds for `program`, in words for the user, one
    // registration a line; empty when it holds none.
    virtual QString Describe(const QString& program);
    // Removes what this service holds for `program`.
    virtual Result Clear(const QString& program);

    // The service in use. Until one is installed, registrations are written
    // to standard error and refused.
    static RunAtTimeService& Current();
    // Installs `service` (not owned) and returns the one it replaces; null
    // restores the fallback.
    static RunAtTimeService* Install(RunAtTimeService* service);
};
