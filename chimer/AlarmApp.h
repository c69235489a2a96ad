// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class AlarmWindow;

// The notifier program: one copy at a time shows the due notes in its
// window until none is left, then ends.
class AlarmApp {
public:
    AlarmApp();
    virtual ~AlarmApp();

    // Called on each window before its set-up; tests set the clock, the
    // window's area and the pause here.
    void SetWindowPreparation(std::function<void(AlarmWindow&)> prepare);

    // Hands over to a copy that is already running, or runs the window
    // until it ends (its own commands, Escape, the window's close button or
    // a termination signal). Returns the program's exit status.
    int Run();

private:
    std::function<void(AlarmWindow&)> prepareWindow;
};
