// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreServices.h"

#include "MessagePresenter.h"
#include "RunAtTimeService.h"

namespace {

// Each call goes to the service installed when it is made.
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

// The forwarder has no state of its own, so one static object, made on the first call, serves
// every caller. The pointer handed out stays good until the process exits, even when another
// service is installed in between.
StoreServices StoreServices::Installed() {
    static InstalledScheduler scheduler;
    return {&MessagePresenter::Installed(), &scheduler};
}
