#include "SystemRunAtTime.h"

#include "AtdService.h"
#include "NoRunAtTimeService.h"
#include "ProcessCommandRunner.h"
#include "SystemdTimerService.h"

std::unique_ptr<RunAtTimeService> SystemRunAtTime::Choose(CommandRunner& runner) {
    if (SystemdTimerService::IsAvailable(runner)) {
        return std::make_unique<SystemdTimerService>(runner);
    }
    if (AtdService::IsAvailable(runner)) {
        return std::make_unique<AtdService>(runner);
    }
    return std::make_unique<NoRunAtTimeService>();
}

void SystemRunAtTime::InstallForApplication() {
    static ProcessCommandRunner runner;
    static std::unique_ptr<RunAtTimeService> service = Choose(runner);
    RunAtTimeService::Install(service.get());
}
