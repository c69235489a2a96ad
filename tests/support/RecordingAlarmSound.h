// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "AlarmSound.h"

// Installs itself for its lifetime and counts the sounds played.
class RecordingAlarmSound final : public AlarmSound {
public:
    RecordingAlarmSound() : previous(Install(this)) {}
    ~RecordingAlarmSound() override { Install(previous); }
    RecordingAlarmSound(const RecordingAlarmSound&) = delete;
    RecordingAlarmSound& operator=(const RecordingAlarmSound&) = delete;

    QString Play() override {
        ++plays;
        return failure;
    }

    int plays = 0;
    // What each play answers: empty, the sound plays.
    QString failure;

private:
    AlarmSound* previous;
};
