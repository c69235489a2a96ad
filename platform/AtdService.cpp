#include "AtdService.h"

#include <sys/types.h>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <csignal>
#include <cstdio>

#include "CommandRunner.h"
#include "RunAtTimeMinute.h"
#include "RunAtTimeProgram.h"

namespace {

bool ProcessRuns(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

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

void Report(const char* what, const CommandRunner::Result& result) {
    std::fprintf(stderr, "Reminder not scheduled: %s failed: %s\n", what,
                 result.errors.trimmed().constData());
}

}  // namespace

AtdService::AtdService(CommandRunner& runner, Clock now) : runner(runner), now(std::move(now)) {}

bool AtdService::IsAvailable(CommandRunner& runner) {
    return !QStandardPaths::findExecutable(QStringLiteral("at")).isEmpty() &&
           !QStandardPaths::findExecutable(QStringLiteral("atq")).isEmpty() && AtdRuns(runner);
}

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

QByteArray AtdService::MarkerLine(const QString& program) {
    return "# padwick-run-at " + RunAtTimeProgram::Tag(program);
}

QByteArray AtdService::JobText(const QString& program,
                               const SessionEnvironment::Variables& variables) {
    QByteArray text = MarkerLine(program) + '\n';
    for (const auto& [name, value] : variables) {
        text += "export " + name + '=' + ShellQuoted(value) + '\n';
    }
    text += "exec " + ShellQuoted(RunAtTimeProgram::Path(program)) + '\n';
    return text;
}

QStringList AtdService::JobsFor(const QString& program) {
    QStringList jobs;
    const CommandRunner::Result queue =
        runner.Run(QStringLiteral("atq"), {QStringLiteral("-q"), QString::fromLatin1(QUEUE)});
    if (!queue.Succeeded()) {
        return jobs;
    }
    const QByteArray marker = '\n' + MarkerLine(program) + '\n';
    for (const QByteArray& line : queue.output.split('\n')) {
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

bool AtdService::RunAppAtTime(const QString& program, const SYSTEMTIME& time) {
    if (!RunAtTimeMinute::IsLater(time, now())) {
        return false;
    }
    const QStringList earlier = JobsFor(program);
    const QString minute =
        QString::asprintf("%04u%02u%02u%02u%02u", unsigned{time.year}, unsigned{time.month},
                          unsigned{time.day}, unsigned{time.hour}, unsigned{time.minute});
    // at makes the job change to the folder it was submitted from and gives
    // up when that folder is gone by then, so submit from one that stays.
    const CommandRunner::Result added =
        runner.Run(QStringLiteral("at"),
                   {QStringLiteral("-q"), QString::fromLatin1(QUEUE), QStringLiteral("-t"), minute},
                   JobText(program, SessionEnvironment::Capture()), QStringLiteral("/"));
    if (!added.Succeeded()) {
        Report("at", added);
        return false;
    }
    // Removed only once the new job is in, so a failure never leaves none.
    if (!earlier.isEmpty()) {
        const CommandRunner::Result removed = runner.Run(QStringLiteral("atrm"), earlier);
        if (!removed.Succeeded()) {
            Report("atrm", removed);
        }
    }
    return true;
}
