// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtdService.h"

#include <sys/types.h>
#include <QFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "CommandRunner.h"
#include "RunAtTimeMinute.h"
#include "RunAtTimeProgram.h"

namespace {

// Schedules a program for a given minute by running the at tools as child processes, and finds,
// lists and removes such jobs again. No job number is stored: a marker comment written into the
// job text ties a job to its program, and each lookup reads the queue afresh and searches the job
// texts for that marker. Scheduling therefore looks up the earlier jobs, submits the new one, and
// only then removes the earlier ones.
bool ProcessRuns(pid_t pid) {
    // Signal 0 delivers nothing and only tests that the process exists. EPERM also proves that,
    // for a daemon run by another user. Zero and negative numbers would address process groups, so
    // they are refused first.
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// A missing, unreadable or outdated pid file does not settle the matter; the search by exact
// process name then decides.
bool AtdRuns(CommandRunner& runner) {
    QFile pidFile(QStringLiteral("/run/atd.pid"));
    if (pidFile.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const qlonglong pid = pidFile.readAll().trimmed().toLongLong(&ok);
        if (ok && ProcessRuns(static_cast<pid_t>(pid))) {
            return true;
        }
    }
    // atd started with another pid file location (or none).
    return runner.Run(QStringLiteral("pgrep"), {QStringLiteral("-x"), QStringLiteral("atd")})
        .Succeeded();
}

// Logs the failure and returns it as a result. Empty error output is worded as a command that
// could not be run.
RunAtTimeService::Result Report(const char* what, const CommandRunner::Result& result) {
    const QByteArray said = result.errors.trimmed();
    std::fprintf(stderr, "Reminder not scheduled: %s failed: %s\n", what, said.constData());
    return RunAtTimeService::Result::Failed(
        QStringLiteral("%1 failed: %2")
            .arg(QString::fromLatin1(what), said.isEmpty() ? QStringLiteral("it could not be run")
                                                           : QString::fromLocal8Bit(said)));
}

}  // namespace

AtdService::AtdService(CommandRunner& runner, Clock now) : runner(runner), now(std::move(now)) {}

bool AtdService::IsAvailable(CommandRunner& runner) {
    return !QStandardPaths::findExecutable(QStringLiteral("at")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("atq")).isEmpty() && AtdRuns(runner);
}

// Within single quotes the shell treats every character literally except the quote itself, which
// must close the string, appear escaped and reopen it: it's becomes 'it'\''s'.
QByteArray AtdService::ShellQuoted(const QByteArray& value) {
    QByteArray quoted = "'";
    for (const char c : value) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + '\'';
}

// The shell skips this line as a comment, but JobsFor recognises jobs by it. With a changed
// wording, jobs already queued would no longer be found.
QByteArray AtdService::MarkerLine(const QString& program) {
    return "# padwick-run-at " + RunAtTimeProgram::Tag(program);
}

QByteArray AtdService::JobText(const QString& program,
                               const SessionEnvironment::Variables& variables) {
    QByteArray text = MarkerLine(program) + '\n';
    for (const auto& [name, value] : variables) {
        text += "export " + name + '=' + ShellQuoted(value) + '\n';
    }
    // at copies its own environment into the job, and it is run in UTC (see
    // RunAppAtTime): the program keeps the zone of the session instead.
    const bool zoneGiven = std::any_of(variables.begin(), variables.end(),
                                       [](const auto& variable) { return variable.first == "TZ"; });
    if (!zoneGiven) {
        text += "unset TZ\n";
    }
    // Must stay last: exec replaces the shell, so nothing after it would run.
    text += "exec " + ShellQuoted(RunAtTimeProgram::Path(program)) + '\n';
    return text;
}

// A failed atq gives the same empty list as a queue without matching jobs.
QStringList AtdService::JobsFor(const QString& program) {
    QStringList jobs;
    const CommandRunner::Result queue =
        runner.Run(QStringLiteral("atq"), {QStringLiteral("-q"), QString::fromLatin1(QUEUE)});
    if (!queue.Succeeded()) {
        return jobs;
    }
    // The newlines on both sides demand a whole line, so a tag that merely begins with this one
    // does not match.
    const QByteArray marker = '\n' + MarkerLine(program) + '\n';
    for (const QByteArray& line : queue.output.split('\n')) {
        // The job number stands before the first tab. The empty piece after the final newline
        // fails the number check and is skipped.
        const QByteArray number = line.split('\t').value(0).trimmed();
        bool ok = false;
        number.toULongLong(&ok);
        if (!ok) {
            continue;
        }
        const CommandRunner::Result job =
            runner.Run(QStringLiteral("at"), {QStringLiteral("-c"), QString::fromLatin1(number)});
        if (job.Succeeded() && job.output.contains(marker)) {
            jobs.append(QString::fromLatin1(number));
        }
    }
    return jobs;
}

// JobsFor returns only numbers, so the queue is read again for the text of each line.
QString AtdService::Describe(const QString& program) {
    const QStringList jobs = JobsFor(program);
    if (jobs.isEmpty()) {
        return QString();
    }
    QString said;
    const CommandRunner::Result queue =
        runner.Run(QStringLiteral("atq"), {QStringLiteral("-q"), QString::fromLatin1(QUEUE)});
    for (const QByteArray& line : queue.output.split('\n')) {
        if (jobs.contains(QString::fromLatin1(line.split('\t').value(0).trimmed()))) {
            said += QStringLiteral("at job ") + QString::fromLocal8Bit(line.simplified()) +
                    QLatin1Char('\n');
        }
    }
    return said;
}

RunAtTimeService::Result AtdService::Clear(const QString& program) {
    const QStringList jobs = JobsFor(program);
    if (jobs.isEmpty()) {
        return Result::Done();
    }
    const CommandRunner::Result removed = runner.Run(QStringLiteral("atrm"), jobs);
    return removed.Succeeded() ? Result::Done() : Report("atrm", removed);
}

RunAtTimeService::Result AtdService::RunAppAtTime(const QString& program, std::time_t when) {
    if (!RunAtTimeMinute::IsLater(when, now().toSecsSinceEpoch())) {
        return Result::Failed(QStringLiteral("the time has already come"));
    }
    // Must come before the submission: the new job carries the same marker and would otherwise be
    // removed with the old ones.
    const QStringList earlier = JobsFor(program);
    // at reads the minute in the zone it runs in; in UTC every moment has
    // one reading, also in the hour a local clock repeats or skips.
    std::tm utc{};
    gmtime_r(&when, &utc);
    // Seconds are dropped: 07:09:45 on 5 March 2030 UTC gives 203003050709.
    char minute[32];
    std::snprintf(minute, sizeof minute, "%04d%02d%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min);
    // at makes the job change to the folder it was submitted from and gives
    // up when that folder is gone by then, so submit from one that stays.
    const CommandRunner::Result added =
        runner.Run(QStringLiteral("env"),
                   {QStringLiteral("TZ=UTC0"), QStringLiteral("at"), QStringLiteral("-q"),
                    QString::fromLatin1(QUEUE), QStringLiteral("-t"), QString::fromLatin1(minute)},
                   JobText(program, SessionEnvironment::Capture()), QStringLiteral("/"));
    if (!added.Succeeded()) {
        return Report("at", added);
    }
    // Removed only once the new job is in, so a failure never leaves none.
    if (!earlier.isEmpty()) {
        const CommandRunner::Result removed = runner.Run(QStringLiteral("atrm"), earlier);
        if (!removed.Succeeded()) {
            // Only logged, since the new job is already queued and the scheduling itself
            // succeeded.
            Report("atrm", removed);
        }
    }
    return Result::Done();
}
