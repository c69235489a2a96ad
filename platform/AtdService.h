// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <functional>

#include "RunAtTimeService.h"
#include "SessionEnvironment.h"

class CommandRunner;

// Registers a program with the at daemon: `at -t CCYYMMDDhhmm` run in UTC,
// the job text on standard input. The text carries the session's variables (at drops
// DISPLAY) and a marker line naming the program file, by which a later
// registration finds and removes the earlier jobs.
class AtdService final : public RunAtTimeService {
public:
    using Clock = std::function<QDateTime()>;

    explicit AtdService(CommandRunner& runner, Clock now = &QDateTime::currentDateTime);

    Result RunAppAtTime(const QString& program, std::time_t when) override;
    QString Describe(const QString& program) override;
    Result Clear(const QString& program) override;

    // True when `at` can be run and atd is running.
    static bool IsAvailable(CommandRunner& runner);

    // The job text for `program` with `variables`.
    static QByteArray JobText(const QString& program,
                              const SessionEnvironment::Variables& variables);
    // The comment line that marks this user's jobs for `program`.
    static QByteArray MarkerLine(const QString& program);
    // `value` as one word for /bin/sh, whatever it holds.
    static QByteArray ShellQuoted(const QByteArray& value);
    // The job numbers of this user's pending jobs for `program`.
    QStringList JobsFor(const QString& program);

    // The queue of these jobs. A letter later than "a" would run the reminder
    // at a lower priority (atd renices by queue), so the default queue is used
    // and the marker line tells the jobs apart.
    static constexpr char QUEUE[] = "a";

private:
    CommandRunner& runner;
    Clock now;
};
