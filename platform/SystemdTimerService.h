// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <ctime>
#include <functional>

#include "RunAtTimeService.h"
#include "SessionEnvironment.h"

class CommandRunner;

// Registers a program with the systemd user manager: a pair of unit files
// per program file (a one-shot service starting it, a persistent timer for
// the minute) under the user's unit folder, then reload, enable and restart
// of the timer. Persistent=true makes a minute missed while the machine was
// off fire at the next start.
class SystemdTimerService final : public RunAtTimeService {
public:
    using Clock = std::function<QDateTime()>;

    explicit SystemdTimerService(CommandRunner& runner, Clock now = &QDateTime::currentDateTime);

    Result RunAppAtTime(const QString& program, std::time_t when) override;
    QString Describe(const QString& program) override;
    Result Clear(const QString& program) override;

    // True when a systemd user manager answers.
    static bool IsAvailable(CommandRunner& runner);

    // $XDG_CONFIG_HOME/systemd/user (~/.config/systemd/user by default).
    static QString UnitFolder();
    // The units' name without suffix, fixed per program file.
    static QString UnitName(const QString& program);
    static QByteArray ServiceText(const QString& program,
                                  const SessionEnvironment::Variables& variables);
    static QByteArray TimerText(std::time_t when);
    // `value` as one double-quoted word of a unit file: C escapes, "%%" for
    // "%", and "$$" for "$" where the setting expands variables.
    static QByteArray UnitQuoted(const QByteArray& value, bool expandsVariables);

private:
    // Empty when it succeeded; otherwise why not.
    QString Systemctl(const QStringList& arguments);

    CommandRunner& runner;
    Clock now;
};
