// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunAtTimeService.h"

#include <cstdio>

#include "LocalMinute.h"

namespace {

// Hands callers the backend last installed, or a static fallback that logs a registration and
// refuses it. The choice is one pointer for the whole process and is not owned, so a backend has
// to be replaced through Install before it is destroyed. Describe and Clear have defaults for
// backends that hold nothing.
class UnavailableService final : public RunAtTimeService {
public:
    Result RunAppAtTime(const QString& program, std::time_t when) override {
        const SYSTEMTIME time = LocalMinute::At(when);
        std::fprintf(stderr,
                     "No run-at-time service: %s at %04u-%02u-%02u %02u:%02u not registered\n",
                     qPrintable(program), unsigned{time.year}, unsigned{time.month},
                     unsigned{time.day}, unsigned{time.hour}, unsigned{time.minute});
        return Result::Failed(QStringLiteral("no scheduler is installed"));
    }
};

UnavailableService fallbackService;
RunAtTimeService* currentService = nullptr;

}  // namespace

RunAtTimeService::~RunAtTimeService() = default;

QString RunAtTimeService::Describe(const QString& /*program*/) {
    return QString();
}

RunAtTimeService::Result RunAtTimeService::Clear(const QString& /*program*/) {
    return Result::Done();  // nothing held
}

RunAtTimeService& RunAtTimeService::Current() {
    return currentService ? *currentService : fallbackService;
}

// A null result means the fallback was in use; passing the result back to Install later restores
// the earlier state either way.
RunAtTimeService* RunAtTimeService::Install(RunAtTimeService* service) {
    RunAtTimeService* previous = currentService;
    currentService = service;
    return previous;
}
