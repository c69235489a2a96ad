#pragma once

#include <memory>

class CommandRunner;
class RunAtTimeService;

// The run-at-time service this system offers.
class SystemRunAtTime {
public:
    // Chooses the backend once (systemd user timers, else atd, else none) and
    // installs it as RunAtTimeService::Current() for the life of the program.
    static void InstallForApplication();
    // The backend for this system, running its commands through `runner`.
    static std::unique_ptr<RunAtTimeService> Choose(CommandRunner& runner);
};
