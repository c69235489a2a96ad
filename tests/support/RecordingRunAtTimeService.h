#pragma once

#include <QString>
#include <vector>

#include "RunAtTimeService.h"

// Installs itself for its lifetime and records every registration.
class RecordingRunAtTimeService final : public RunAtTimeService {
public:
    struct Registration {
        QString program;
        SYSTEMTIME time;
    };

    RecordingRunAtTimeService() : previous(Install(this)) {}
    ~RecordingRunAtTimeService() override { Install(previous); }
    RecordingRunAtTimeService(const RecordingRunAtTimeService&) = delete;
    RecordingRunAtTimeService& operator=(const RecordingRunAtTimeService&) = delete;

    bool RunAppAtTime(const QString& program, const SYSTEMTIME& time) override {
        registrations.push_back({program, time});
        return true;
    }

    std::vector<Registration> registrations;

private:
    RunAtTimeService* previous;
};
