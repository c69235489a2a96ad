// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreServices.h"

#include "MessagePresenter.h"
#include "RunAtTimeService.h"

namespace {

// Each call goes to what is installed when it is made: the program may
// install another presenter later (at a termination signal nobody is there
// to answer a box any more).
class InstalledMessages final : public MessagePresenter {
public:
    void ShowMessage(const QString& text, const QString& caption) override {
        MessagePresenter::Current().ShowMessage(text, caption);
    }
    int AskYesNo(const QString& text, const QString& caption) override {
        return MessagePresenter::Current().AskYesNo(text, caption);
    }
};

class InstalledScheduler final : public RunAtTimeService {
public:
    Result RunAppAtTime(const QString& program, std::time_t when) override {
        return RunAtTimeService::Current().RunAppAtTime(program, when);
    }
    QString Describe(const QString& program) override {
        return RunAtTimeService::Current().Describe(program);
    }
    Result Clear(const QString& program) override {
        return RunAtTimeService::Current().Clear(program);
    }
};

}  // namespace

StoreServices StoreServices::Installed() {
    static InstalledMessages messages;
    static InstalledScheduler scheduler;
    return {&messages, &scheduler};
}
