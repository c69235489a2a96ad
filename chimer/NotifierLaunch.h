// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the notifier does before any window exists. Started by the scheduler
// it needs a display to ring; at login it rings only what fell due while no
// one was there. Without a display it clears nothing, keeps the due
// reminders pending for the next login or start of the note program,
// registers the next reminder so that the chain goes on, and ends.
class NotifierLaunch {
public:
    enum Mode {
        // Started by the scheduler or by hand: ring what is due.
        RING,
        // Started at login by the autostart entry: ring what is due, else
        // only register the next reminder with this session, quietly.
        LOGIN,
        // Asked by the user: show, or remove, what the system holds for
        // this program (its scheduled start, its login entry). No window.
        LIST,
        CLEAR,
    };

    // True when the window is to run, with a display to show it on (the
    // session saved at registration is taken when this process has none).
    // False when the program ends here with `exitCode`, having registered
    // the next reminder and said why on standard error (not in LOGIN mode
    // when nothing was due: then nothing is said). `argc` and `argv` are the
    // program's, for the application object it then makes.
    static bool Prepare(Mode mode, int& exitCode, int argc, char** argv);
};
