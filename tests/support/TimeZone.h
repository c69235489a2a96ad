// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

// Sets TZ to `zone` for the object's lifetime, so that local time follows
// that zone's rules.
class TimeZone {
public:
    explicit TimeZone(const char* zone)
        : saved(qgetenv("TZ")), wasSet(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~TimeZone() {
        if (wasSet) {
            qputenv("TZ", saved);
        } else {
            qunsetenv("TZ");
        }
        tzset();
    }
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

private:
    QByteArray saved;
    bool wasSet;
};
