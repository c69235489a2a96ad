#include "NoRunAtTimeService.h"

#include <QDateTime>
#include <cstdio>

#include "MessagePresenter.h"
#include "RunAtTimeMinute.h"

const char* const NoRunAtTimeService::MESSAGE =
    "Reminders cannot be scheduled on this system: neither a systemd user session nor the at "
    "daemon (atd) is running.";

bool NoRunAtTimeService::RunAppAtTime(const QString& /*program*/, const SYSTEMTIME& time) {
    // A minute that is already here or gone would not be scheduled anywhere.
    if (RunAtTimeMinute::IsLater(time, QDateTime::currentDateTime()) && !told) {
        told = true;
        std::fprintf(stderr, "%s\n", MESSAGE);
        ShowMessage(QString::fromUtf8(MESSAGE));
    }
    return false;
}
