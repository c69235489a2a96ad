#include "SystemRunAtTime.h"

#include "AtdService.h"
#include "NoRunAtTimeService.h"
#include "ProcessCommandRunner.h"
#include "SystemdTimerService.h"

namespace {

// Asks which backend the system has only when the first reminder is
// registered: the probes start other programs (systemctl, pgrep), which would
// otherwise hold up every start of the window, most of which register
// nothing.
class ChosenOnFirstUse final : public RunAtTimeService {
public:
    explicit ChosenOnFirstUse(CommandRunner& runner) : runner(runner) {}

    bool RunAppAtTime(const QString& program, const SYSTEMTIME& time) override {
        if (!chosen) {
            chosen = SystemRunAtTime::Choose(runner);
        }
        return chosen->RunAppAtTime(program, time);
    }

private:
    CommandRunner& runner;
    std::unique_ptr<RunAtTimeService> chosen;
};

}  // namespace

std::unique_ptr<RunAtTimeService> SystemRunAtTime::Choose(CommandRunner& runner) {
    if (SystemdTimerService::IsAvailable(runner)) {
        return std::make_unique<SystemdTimerService>(runner);
    }
    if (AtdService::IsAvailable(runner)) {
        return std::make_unique<AtdService>(runner);
    }
    return std::make_unique<NoRunAtTimeService>();
}

std::unique_ptr<RunAtTimeService> SystemRunAtTime::ChooseOnFirstUse(CommandRunner& runner) {
    return std::make_unique<ChosenOnFirstUse>(runner);
}

void SystemRunAtTime::InstallForApplication() {
    static ProcessCommandRunner runner;
    static std::unique_ptr<RunAtTimeService> service = ChooseOnFirstUse(runner);
    RunAtTimeService::Install(service.get());
}
