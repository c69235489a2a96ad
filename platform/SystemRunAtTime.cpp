// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemRunAtTime.h"

#include <QFile>
#include <QFileInfo>

#include "AtdService.h"
#include "NoRunAtTimeService.h"
#include "ProcessCommandRunner.h"
#include "SessionEnvironment.h"
#include "SessionStartEntry.h"
#include "SystemdTimerService.h"

namespace {

// Asks which backend the system has only when the first reminder is
// registered: the probes start other programs (systemctl, pgrep), which would
// otherwise hold up every start of the window, most of which register
// nothing.
class ChosenOnFirstUse final : public RunAtTimeService {
public:
    ChosenOnFirstUse(CommandRunner& runner, bool saveSession)
        : runner(runner), saveSession(saveSession) {}

    Result RunAppAtTime(const QString& program, std::time_t when) override {
        if (!chosen) {
            chosen = SystemRunAtTime::Choose(runner);
        }
        const Result result = chosen->RunAppAtTime(program, when);
        if (result) {
            // A program started outside the session (after a logout, by a
            // scheduler that lacks them) finds the display through these, and
            // the next login rings what fell due meanwhile.
            if (saveSession) {
                SessionEnvironment::Save();
            }
            SessionStartEntry::Write(program);
        }
        return result;
    }

    QString Describe(const QString& program) override {
        if (!chosen) {
            chosen = SystemRunAtTime::Choose(runner);
        }
        QString said = chosen->Describe(program);
        const QString entry = SessionStartEntry::Path(program);
        if (QFileInfo::exists(entry)) {
            said += QStringLiteral("login entry %1\n").arg(entry);
        }
        return said;
    }

    Result Clear(const QString& program) override {
        if (!chosen) {
            chosen = SystemRunAtTime::Choose(runner);
        }
        const Result cleared = chosen->Clear(program);
        QFile entry(SessionStartEntry::Path(program));
        if (entry.exists() && !entry.remove() && cleared) {
            return Result::Failed(
                QStringLiteral("cannot remove %1: %2").arg(entry.fileName(), entry.errorString()));
        }
        return cleared;
    }

private:
    CommandRunner& runner;
    bool saveSession;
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

std::unique_ptr<RunAtTimeService> SystemRunAtTime::ChooseOnFirstUse(CommandRunner& runner,
                                                                    bool saveSession) {
    return std::make_unique<ChosenOnFirstUse>(runner, saveSession);
}

void SystemRunAtTime::InstallForApplication(bool saveSession) {
    static ProcessCommandRunner runner;
    static std::unique_ptr<RunAtTimeService> service = ChooseOnFirstUse(runner, saveSession);
    RunAtTimeService::Install(service.get());
}
