// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemdTimerService.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>

#include "CommandRunner.h"
#include "ConfigHome.h"
#include "RunAtTimeMinute.h"
#include "RunAtTimeProgram.h"

namespace {

// systemd refuses quotes, backslashes and control characters in the program
// path of ExecStart, and does not document "$" or specifiers there; a path of
// plain characters is started directly, any other through /bin/sh as data.
bool IsPlainPath(const QByteArray& path) {
    for (const char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || QByteArray("/._-+,:@=~ ").contains(c);
        if (!plain) {
            return false;
        }
    }
    return path.startsWith('/');
}

// Empty when written; otherwise why not.
QString WriteFile(const QString& path, const QByteArray& contents) {
    QSaveFile file(path);
    // Flushed before the commit, which misses a failed write of the last
    // buffered bytes (a full disk) and would rename an empty unit into place.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
        !file.flush() || !file.commit()) {
        const QString reason = QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
        std::fprintf(stderr, "Reminder not scheduled: %s\n", qPrintable(reason));
        return reason;
    }
    return QString();
}

}  // namespace

SystemdTimerService::SystemdTimerService(CommandRunner& runner, Clock now)
    : runner(runner), now(std::move(now)) {}

bool SystemdTimerService::IsAvailable(CommandRunner& runner) {
    // The manager's private socket is there whenever a user manager runs;
    // asking it confirms that it answers.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/systemd/private")) ||
        QStandardPaths::findExecutable(QStringLiteral("systemctl")).isEmpty()) {
        return false;
    }
    const CommandRunner::Result state =
        runner.Run(QStringLiteral("systemctl"),
                   {QStringLiteral("--user"), QStringLiteral("is-system-running")});
    const QByteArray answer = state.output.trimmed();
    return state.finished && (answer == "running" || answer == "degraded" || answer == "starting" ||
                              answer == "initializing");
}

QString SystemdTimerService::UnitFolder() {
    return ConfigHome::Path() + QStringLiteral("/systemd/user");
}

QString SystemdTimerService::UnitName(const QString& program) {
    return QStringLiteral("padwick-run-at-") + QString::fromLatin1(RunAtTimeProgram::Tag(program));
}

QByteArray SystemdTimerService::UnitQuoted(const QByteArray& value, bool expandsVariables) {
    QByteArray quoted = "\"";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            quoted += "%%";
        } else if (c == '$' && expandsVariables) {
            quoted += "$$";
        } else if (byte < 0x20 || byte >= 0x7f) {
            quoted += QByteArray("\\x") + QByteArray::number(byte, 16).rightJustified(2, '0');
        } else {
            quoted += c;
        }
    }
    return quoted + '"';
}

QByteArray SystemdTimerService::ServiceText(const QString& program,
                                            const SessionEnvironment::Variables& variables) {
    // After the desktop's session where it has one, so that a reminder due
    // at login finds the display; only ordered, so it runs also where no
    // session target is ever started.
    QByteArray text =
        "[Unit]\n"
        "Description=Padwick reminder\n"
        "After=graphical-session.target\n"
        "\n"
        "[Service]\n"
        "Type=oneshot\n";
    for (const auto& [name, value] : variables) {
        text += "Environment=" + UnitQuoted(name + '=' + value, false) + '\n';
    }
    const QByteArray path = RunAtTimeProgram::Path(program);
    if (IsPlainPath(path)) {
        text += "ExecStart=" + UnitQuoted(path, false) + '\n';
    } else {
        text += "ExecStart=/bin/sh -c " + UnitQuoted("exec \"$0\"", true) + ' ' +
                UnitQuoted(path, true) + '\n';
    }
    return text;
}

QByteArray SystemdTimerService::TimerText(std::time_t when) {
    // In UTC: every moment has one reading there, also in the hour a local
    // clock repeats or skips (systemd reads a local one there as "never").
    std::tm utc{};
    gmtime_r(&when, &utc);
    return "[Unit]\n"
           "Description=Padwick reminder\n"
           "\n"
           "[Timer]\n" +
           QString::asprintf("OnCalendar=%04d-%02d-%02d %02d:%02d:00 UTC\n", utc.tm_year + 1900,
                             utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min)
               .toLatin1() +
           "AccuracySec=1s\n"
           "Persistent=true\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

QString SystemdTimerService::Systemctl(const QStringList& arguments) {
    const CommandRunner::Result result =
        runner.Run(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    if (!result.Succeeded()) {
        const QString reason = QStringLiteral("systemctl --user %1 failed: %2")
                                   .arg(arguments.join(QLatin1Char(' ')),
                                        QString::fromLocal8Bit(result.errors.trimmed()));
        std::fprintf(stderr, "Reminder not scheduled: %s\n", qPrintable(reason));
        return reason;
    }
    return QString();
}

QString SystemdTimerService::Describe(const QString& program) {
    const QString timer = UnitFolder() + QLatin1Char('/') + UnitName(program) + ".timer";
    if (!QFileInfo::exists(timer)) {
        return QString();
    }
    const CommandRunner::Result shown =
        runner.Run(QStringLiteral("systemctl"),
                   {QStringLiteral("--user"), QStringLiteral("show"), QStringLiteral("-P"),
                    QStringLiteral("NextElapseUSecRealtime"), UnitName(program) + ".timer"});
    const QString next = QString::fromLocal8Bit(shown.output.trimmed());
    return QStringLiteral("systemd timer %1, next: %2\n")
        .arg(timer, next.isEmpty() ? QStringLiteral("none") : next);
}

RunAtTimeService::Result SystemdTimerService::Clear(const QString& program) {
    const QString name = UnitName(program);
    const QString folder = UnitFolder();
    if (!QFileInfo::exists(folder + QLatin1Char('/') + name + ".timer") &&
        !QFileInfo::exists(folder + QLatin1Char('/') + name + ".service")) {
        return Result::Done();
    }
    QString failure =
        Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), name + ".timer"});
    for (const char* suffix : {".timer", ".service"}) {
        QFile unit(folder + QLatin1Char('/') + name + QLatin1String(suffix));
        if (unit.exists() && !unit.remove() && failure.isEmpty()) {
            failure =
                QStringLiteral("cannot remove %1: %2").arg(unit.fileName(), unit.errorString());
        }
    }
    const QString reloaded = Systemctl({QStringLiteral("daemon-reload")});
    if (failure.isEmpty()) {
        failure = reloaded;
    }
    return failure.isEmpty() ? Result::Done() : Result::Failed(failure);
}

RunAtTimeService::Result SystemdTimerService::RunAppAtTime(const QString& program,
                                                           std::time_t when) {
    if (!RunAtTimeMinute::IsLater(when, now().toSecsSinceEpoch())) {
        return Result::Failed(QStringLiteral("the time has already come"));
    }
    const QString folder = UnitFolder();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "Reminder not scheduled: cannot make %s\n", qPrintable(folder));
        return Result::Failed(QStringLiteral("cannot make the folder %1").arg(folder));
    }
    const QString name = UnitName(program);
    const QString timer = name + QStringLiteral(".timer");
    // The display and the session come from the manager, which desktops
    // update at each login; the notifier falls back on those saved at
    // registration when the manager has none. Written here are only the
    // settings folder and the time zone.
    QString failure = WriteFile(
        folder + QLatin1Char('/') + name + QStringLiteral(".service"),
        ServiceText(program, SessionEnvironment::Capture(SessionEnvironment::ProgramNames())));
    if (failure.isEmpty()) {
        failure = WriteFile(folder + QLatin1Char('/') + timer, TimerText(when));
    }
    for (const QStringList& arguments : {QStringList{QStringLiteral("daemon-reload")},
                                         QStringList{QStringLiteral("enable"), timer},
                                         QStringList{QStringLiteral("restart"), timer}}) {
        if (!failure.isEmpty()) {
            break;
        }
        failure = Systemctl(arguments);
    }
    return failure.isEmpty() ? Result::Done() : Result::Failed(failure);
}
