// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The note program: runs the note window until it closes, then ends.
class NoteApp {
public:
    NoteApp();
    virtual ~NoteApp();

    // Sets the window up, runs it, and writes what it holds however it ends
    // (its own commands, the window's close button, Enter, Escape, or a
    // termination signal). Returns the program's exit status.
    int Run();
};
