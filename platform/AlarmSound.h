// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The alarm sound of a due reminder. Play() returns at once while the sound
// plays on; a missing sound device or theme stops nothing, but is told, so
// that the notifier can say the reminder is silent. The notifier
// installs the desktop backend; until then (and in tests, which install a
// recorder) nothing is heard.
class AlarmSound {
public:
    // The freedesktop sound-theme event that is played.
    static constexpr const char* EVENT_ID = "alarm-clock-elapsed";

    virtual ~AlarmSound();

    // Starts the sound; returns why it cannot be heard, empty when it plays.
    virtual QString Play() = 0;

    // The sound in use; a silent one until another is installed.
    static AlarmSound& Current();
    // Installs `sound` (not owned) and returns the one it replaces; null
    // restores the silent fallback.
    static AlarmSound* Install(AlarmSound* sound);
    // Installs the sound-theme backend (libcanberra) for the life of the
    // program.
    static void InstallForApplication();
};
