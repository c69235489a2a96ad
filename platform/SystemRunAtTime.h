// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>

class CommandRunner;
class RunAtTimeService;

// The run-at-time service this system offers.
class SystemRunAtTime {
public:
    // Installs as RunAtTimeService::Current(), for the life of the program,
    // the backend ChooseOnFirstUse gives. Each registration it makes writes
    // the login entry and, with `saveSession`, this session's display for a
    // program started outside it: not from a program that has no display.
    static void InstallForApplication(bool saveSession = true);
    // The backend for this system (systemd user timers, else atd, else
    // none), running its commands through `runner`.
    static std::unique_ptr<RunAtTimeService> Choose(CommandRunner& runner);
    // A service that makes that choice once, at its first registration.
    static std::unique_ptr<RunAtTimeService> ChooseOnFirstUse(CommandRunner& runner,
                                                              bool saveSession = true);
};
