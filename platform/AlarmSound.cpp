// SPDX-License-Identifier: GPL-3.0-or-later
#include "AlarmSound.h"

#include <canberra.h>

namespace {

class SilentSound final : public AlarmSound {
public:
    QString Play() override { return QString(); }
};

// One libcanberra context for the program's life: it keeps the connection
// to the sound server, and a sound still playing is not cut off.
class CanberraSound final : public AlarmSound {
public:
    ~CanberraSound() override {
        if (context) {
            ca_context_destroy(context);
        }
    }

    QString Play() override {
        if (!context && created == CA_SUCCESS) {
            created = ca_context_create(&context);
            if (created == CA_SUCCESS) {
                ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Chimer",
                                        CA_PROP_APPLICATION_ID, "chimer", nullptr);
            }
        }
        if (!context) {
            return Reason(created);
        }
        // Asynchronous: the call returns at once. A missing device or theme
        // must not stop the reminder; it is only told.
        const int played = ca_context_play(context, 0, CA_PROP_EVENT_ID, EVENT_ID,
                                           CA_PROP_EVENT_DESCRIPTION, "Reminder", nullptr);
        return played == CA_SUCCESS ? QString() : Reason(played);
    }

private:
    static QString Reason(int code) {
        return QStringLiteral("the sound \"%1\" cannot be played: %2")
            .arg(QLatin1String(EVENT_ID), QString::fromUtf8(ca_strerror(code)));
    }

    ca_context* context = nullptr;
    int created = CA_SUCCESS;
};

SilentSound fallbackSound;
AlarmSound* currentSound = nullptr;

}  // namespace

AlarmSound::~AlarmSound() = default;

AlarmSound& AlarmSound::Current() {
    return currentSound ? *currentSound : fallbackSound;
}

AlarmSound* AlarmSound::Install(AlarmSound* sound) {
    AlarmSound* previous = currentSound;
    currentSound = sound;
    return previous;
}

void AlarmSound::InstallForApplication() {
    static CanberraSound sound;
    Install(&sound);
}
