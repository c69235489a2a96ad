// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class MessagePresenter;
class RunAtTimeService;

// What a collection of notes needs of the program around it, given when it
// is made: where its messages go, and the service that starts the notifier
// at a reminder's time. The programs give their message boxes and the
// system's scheduler; a test gives its fakes.
struct StoreServices {
    MessagePresenter* messages;
    RunAtTimeService* scheduler;

    // The services the program installed for the whole process (by default
    // standard error and the system's scheduler), for callers that were
    // given none: each call goes to the one installed at the time.
    static StoreServices Installed();
};
