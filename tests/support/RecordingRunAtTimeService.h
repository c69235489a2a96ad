// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "LocalMinute.h"
#include "RunAtTimeService.h"

// Installs itself for its lifetime (unless made NOT_INSTALLED, to be given
// to what uses it) and records every registration.
class RecordingRunAtTimeService final : public RunAtTimeService {
public:
    struct Registration {
        QString program;
        SYSTEMTIME time;  // the local reading of `when`
        std::time_t when;
    };

    enum NotInstalled { NOT_INSTALLED };

    RecordingRunAtTimeService() : previous(Install(this)), installed(true) {}
    explicit RecordingRunAtTimeService(NotInstalled) {}
    ~RecordingRunAtTimeService() override {
        if (installed) {
            Install(previous);
        }
    }
    RecordingRunAtTimeService(const RecordingRunAtTimeService&) = delete;
    RecordingRunAtTimeService& operator=(const RecordingRunAtTimeService&) = delete;

    Result RunAppAtTime(const QString& program, std::time_t when) override {
        if (refuse) {
            const QString reason = refuse(when);
            if (!reason.isEmpty()) {
                refused.push_back(when);
                return Result::Failed(reason);
            }
        }
        registrations.push_back({program, LocalMinute::At(when), when});
        return Result::Done();
    }

    std::vector<Registration> registrations;
    // Moments refused, in order.
    std::vector<std::time_t> refused;
    // When set: the reason to refuse `when`, empty to accept it.
    std::function<QString(std::time_t when)> refuse;

private:
    RunAtTimeService* previous = nullptr;
    bool installed = false;
};
