#include "SystemdTimerService.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <cstdio>

#include "CommandRunner.h"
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

bool WriteFile(const QString& path, const QByteArray& contents) {
    QSaveFile file(path);
    // Flushed before the commit, which misses a failed write of the last
    // buffered bytes (a full disk) and would rename an empty unit into place.
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
        !file.flush() || !file.commit()) {
        std::fprintf(stderr, "Reminder not scheduled: cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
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
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config)) {
        config = QDir::homePath() + QStringLiteral("/.config");
    }
    return config + QStringLiteral("/systemd/user");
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
    QByteArray text =
        "[Unit]\n"
        "Description=Padwick reminder\n"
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

QByteArray SystemdTimerService::TimerText(const SYSTEMTIME& time) {
    return "[Unit]\n"
           "Description=Padwick reminder\n"
           "\n"
           "[Timer]\n" +
           QString::asprintf("OnCalendar=%04u-%02u-%02u %02u:%02u:00\n", unsigned{time.year},
                             unsigned{time.month}, unsigned{time.day}, unsigned{time.hour},
                             unsigned{time.minute})
               .toLatin1() +
           "AccuracySec=1s\n"
           "Persistent=true\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

bool SystemdTimerService::Systemctl(const QStringList& arguments) {
    const CommandRunner::Result result =
        runner.Run(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
    if (!result.Succeeded()) {
        std::fprintf(stderr, "Reminder not scheduled: systemctl --user %s failed: %s\n",
                     qPrintable(arguments.join(QLatin1Char(' '))),
                     result.errors.trimmed().constData());
        return false;
    }
    return true;
}

bool SystemdTimerService::RunAppAtTime(const QString& program, const SYSTEMTIME& time) {
    if (!RunAtTimeMinute::IsLater(time, now())) {
        return false;
    }
    const QString folder = UnitFolder();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "Reminder not scheduled: cannot make %s\n", qPrintable(folder));
        return false;
    }
    const QString name = UnitName(program);
    const QString timer = name + QStringLiteral(".timer");
    return WriteFile(folder + QLatin1Char('/') + name + QStringLiteral(".service"),
                     ServiceText(program, SessionEnvironment::Capture())) &&
           WriteFile(folder + QLatin1Char('/') + timer, TimerText(time)) &&
           Systemctl({QStringLiteral("daemon-reload")}) &&
           Systemctl({QStringLiteral("enable"), timer}) &&
           Systemctl({QStringLiteral("restart"), timer});
}
