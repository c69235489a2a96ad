#include "AlarmSound.h"

#include <canberra.h>

namespace {

class SilentSound final : public AlarmSound {
public:
    void Play() override {}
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

    void Play() override {
        if (!context && !failed) {
            failed = ca_context_create(&context) != CA_SUCCESS;
            if (!failed) {
                ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Chimer",
                                        CA_PROP_APPLICATION_ID, "chimer", nullptr);
            }
        }
        if (!context) {
            return;
        }
        // Asynchronous: the call returns at once. The result is ignored, as
        // a missing device or theme must not stop the reminder.
        ca_context_play(context, 0, CA_PROP_EVENT_ID, EVENT_ID, CA_PROP_EVENT_DESCRIPTION,
                        "Reminder", nullptr);
    }

private:
    ca_context* context = nullptr;
    bool failed = false;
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
