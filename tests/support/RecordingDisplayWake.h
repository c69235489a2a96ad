// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "DisplayWake.h"

// Installs itself for its lifetime and counts the wake requests.
class RecordingDisplayWake final : public DisplayWake {
public:
    RecordingDisplayWake() : previous(Install(this)) {}
    ~RecordingDisplayWake() override { Install(previous); }
    RecordingDisplayWake(const RecordingDisplayWake&) = delete;
    RecordingDisplayWake& operator=(const RecordingDisplayWake&) = delete;

    void Wake() override { ++wakes; }

    int wakes = 0;

private:
    DisplayWake* previous;
};
