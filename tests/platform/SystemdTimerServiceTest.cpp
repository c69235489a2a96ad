#include "SystemdTimerService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "ConfigFolder.h"
#include "ProcessCommandRunner.h"
#include "RecordingCommandRunner.h"
#include "SessionVariables.h"

namespace {

const QDateTime NOW(QDate(2026, 3, 14), QTime(10, 29, 45));

SYSTEMTIME Minute(const QDateTime& at) {
    SYSTEMTIME time;
    time.year = static_cast<std::uint16_t>(at.date().year());
    time.month = static_cast<std::uint16_t>(at.date().month());
    time.day = static_cast<std::uint16_t>(at.date().day());
    time.hour = static_cast<std::uint16_t>(at.time().hour());
    time.minute = static_cast<std::uint16_t>(at.time().minute());
    return time;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(SystemdTimerServiceQuotingTest, UnitWordsKeepEveryByte) {
    struct Case {
        QByteArray value;
        QByteArray plain;      // where "$" means itself (Environment=)
        QByteArray expanding;  // where "$" starts a variable (ExecStart= arguments)
    };
    const Case cases[] = {
        {"/usr/bin/chimer", "\"/usr/bin/chimer\"", "\"/usr/bin/chimer\""},
        {"a b", "\"a b\"", "\"a b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\"", "\"say \\\"hi\\\"\""},
        {"it's", "\"it's\"", "\"it's\""},
        {"back\\slash", "\"back\\\\slash\"", "\"back\\\\slash\""},
        {"100%n", "\"100%%n\"", "\"100%%n\""},
        {"$HOME ${X} $$", "\"$HOME ${X} $$\"", "\"$$HOME $${X} $$$$\""},
        {"a\nb\tc\x7f", "\"a\\x0ab\\x09c\\x7f\"", "\"a\\x0ab\\x09c\\x7f\""},
        {"caf\xc3\xa9", "\"caf\\xc3\\xa9\"", "\"caf\\xc3\\xa9\""},
        {"a;b", "\"a;b\"", "\"a;b\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.constData());
        EXPECT_EQ(SystemdTimerService::UnitQuoted(c.value, false), c.plain);
        EXPECT_EQ(SystemdTimerService::UnitQuoted(c.value, true), c.expanding);
    }
}

class SystemdTimerServiceTest : public ::testing::Test {
protected:
    ConfigFolder config;
    SessionVariables session{{
        {"DISPLAY", ":0"},
        {"WAYLAND_DISPLAY", "wayland-0"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"XAUTHORITY", "/home/ann/.Xauthority"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
        {"XDG_CONFIG_HOME", QFile::encodeName(config.Path())},
    }};
    RecordingCommandRunner runner;
    SystemdTimerService service{runner, [] { return NOW; }};

    QString UnitPath(const QString& program, const char* suffix) const {
        return config.Path() + QStringLiteral("/systemd/user/") +
               SystemdTimerService::UnitName(program) + QLatin1String(suffix);
    }
};

TEST_F(SystemdTimerServiceTest, WritesTheUnitPairThenReloadsEnablesAndRestarts) {
    const QString program = QStringLiteral("/opt/padwick/bin/chimer");
    // The configuration folder is part of the session the program finds again.
    const QByteArray configHome = QFile::encodeName(config.Path());

    ASSERT_TRUE(service.RunAppAtTime(program, Minute(QDateTime(QDate(2026, 3, 15), QTime(7, 5)))));

    const QString name = SystemdTimerService::UnitName(program);
    EXPECT_TRUE(name.startsWith(QStringLiteral("padwick-run-at-")));
    EXPECT_EQ(name.size(), 15 + 32);
    EXPECT_EQ(ReadFile(UnitPath(program, ".service")),
              "[Unit]\n"
              "Description=Padwick reminder\n"
              "\n"
              "[Service]\n"
              "Type=oneshot\n"
              "Environment=\"DISPLAY=:0\"\n"
              "Environment=\"WAYLAND_DISPLAY=wayland-0\"\n"
              "Environment=\"XDG_RUNTIME_DIR=/run/user/1000\"\n"
              "Environment=\"XAUTHORITY=/home/ann/.Xauthority\"\n"
              "Environment=\"DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus\"\n"
              "Environment=\"XDG_CONFIG_HOME=" +
                  configHome +
                  "\"\n"
                  "ExecStart=\"/opt/padwick/bin/chimer\"\n");
    EXPECT_EQ(ReadFile(UnitPath(program, ".timer")),
              "[Unit]\n"
              "Description=Padwick reminder\n"
              "\n"
              "[Timer]\n"
              "OnCalendar=2026-03-15 07:05:00\n"
              "AccuracySec=1s\n"
              "Persistent=true\n"
              "\n"
              "[Install]\n"
              "WantedBy=timers.target\n");
    EXPECT_EQ(runner.Lines(), QStringList({"systemctl --user daemon-reload",
                                           "systemctl --user enable " + name + ".timer",
                                           "systemctl --user restart " + name + ".timer"}));
}

TEST_F(SystemdTimerServiceTest, NewRegistrationForTheSameFileReplacesTheUnits) {
    const QString program = QStringLiteral("/opt/padwick/bin/chimer");
    const QString other = QStringLiteral("/home/ann/padwick/bin/chimer");
    ASSERT_TRUE(service.RunAppAtTime(program, Minute(NOW.addDays(1))));
    ASSERT_TRUE(service.RunAppAtTime(other, Minute(NOW.addDays(3))));
    ASSERT_TRUE(service.RunAppAtTime(program, Minute(NOW.addDays(2))));

    EXPECT_NE(SystemdTimerService::UnitName(program), SystemdTimerService::UnitName(other));
    EXPECT_TRUE(ReadFile(UnitPath(program, ".timer")).contains("OnCalendar=2026-03-16 10:29:00\n"));
    EXPECT_TRUE(ReadFile(UnitPath(other, ".timer")).contains("OnCalendar=2026-03-17 10:29:00\n"));
    QStringList units =
        QDir(config.Path() + QStringLiteral("/systemd/user")).entryList(QDir::Files);
    EXPECT_EQ(units.size(), 4);
}

TEST_F(SystemdTimerServiceTest, PathsSystemdWouldRefuseAreStartedThroughTheShellAsData) {
    const QString program = QStringLiteral("/home/ann/it's \"$(odd)\" 100%\n/chimer");
    ASSERT_TRUE(service.RunAppAtTime(program, Minute(NOW.addDays(1))));
    EXPECT_TRUE(ReadFile(UnitPath(program, ".service"))
                    .endsWith("\nExecStart=/bin/sh -c \"exec \\\"$$0\\\"\" "
                              "\"/home/ann/it's \\\"$$(odd)\\\" 100%%\\x0a/chimer\"\n"));
}

TEST_F(SystemdTimerServiceTest, CurrentOrPastMinuteIsRefusedAndNothingWritten) {
    for (const QDateTime& at : {NOW, NOW.addSecs(-3600)}) {
        EXPECT_FALSE(service.RunAppAtTime(QStringLiteral("/opt/chimer"), Minute(at)));
    }
    EXPECT_TRUE(runner.commands.empty());
    EXPECT_FALSE(QDir(config.Path() + QStringLiteral("/systemd")).exists());
}

TEST_F(SystemdTimerServiceTest, FailedCommandRefusesTheRegistration) {
    runner.answer = [](const QStringList& words) {
        return RecordingCommandRunner::Answer(words.contains(QStringLiteral("enable")) ? 1 : 0);
    };
    EXPECT_FALSE(service.RunAppAtTime(QStringLiteral("/opt/chimer"), Minute(NOW.addDays(1))));
    EXPECT_EQ(runner.commands.size(), 2u) << "no restart after a failed enable";
}

// systemd's own parser, where it is installed, accepts the units: a program
// path it reads differently from the one written would not be found.
TEST_F(SystemdTimerServiceTest, SystemdAcceptsTheUnits) {
    if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty()) {
        GTEST_SKIP() << "systemd-analyze is not installed";
    }
    QTemporaryDir programs;
    ASSERT_TRUE(programs.isValid());
    SessionVariables strange{{{"DISPLAY", ":0 \"100%\" $x \\ 'q'"},
                              {"XDG_CONFIG_HOME", QFile::encodeName(config.Path())}}};
    for (const QString& relative : {QStringLiteral("plain folder/chimer"),
                                    QStringLiteral("it's \"$(odd)\" 100% \\/chimer")}) {
        SCOPED_TRACE(relative.toStdString());
        const QString program = programs.filePath(relative);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(program).path()));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
        ASSERT_TRUE(service.RunAppAtTime(program, Minute(NOW.addDays(1))));

        QProcess verify;
        verify.start(QStringLiteral("systemd-analyze"),
                     {QStringLiteral("verify"), QStringLiteral("--man=no"),
                      UnitPath(program, ".service"), UnitPath(program, ".timer")});
        ASSERT_TRUE(verify.waitForFinished(60000));
        const QByteArray said = verify.readAllStandardOutput() + verify.readAllStandardError();
        EXPECT_EQ(verify.exitCode(), 0) << said.constData();
        EXPECT_EQ(said, QByteArray()) << "warnings: " << said.constData();
    }
}

// Against the user manager of this session, where one runs. Every unit made
// here is removed.
TEST(SystemdTimerServiceRealTest, TimerIsListedForTheMinute) {
    ProcessCommandRunner runner;
    if (!SystemdTimerService::IsAvailable(runner)) {
        GTEST_SKIP() << "no systemd user manager runs in this session";
    }
    QTemporaryDir programs;
    const QString program = programs.filePath(QStringLiteral("chimer"));
    SystemdTimerService service(runner);
    const QDateTime at(QDate::currentDate().addDays(2), QTime(10, 30));
    const bool registered = service.RunAppAtTime(program, Minute(at));

    const QString timer = SystemdTimerService::UnitName(program) + QStringLiteral(".timer");
    const QByteArray listed =
        runner
            .Run(QStringLiteral("systemctl"),
                 {QStringLiteral("--user"), QStringLiteral("show"), QStringLiteral("-P"),
                  QStringLiteral("TimersCalendar"), timer})
            .output;
    runner.Run(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("disable"),
                                             QStringLiteral("--now"), timer});
    QFile::remove(SystemdTimerService::UnitFolder() + QLatin1Char('/') + timer);
    QFile::remove(SystemdTimerService::UnitFolder() + QLatin1Char('/') +
                  SystemdTimerService::UnitName(program) + QStringLiteral(".service"));
    runner.Run(QStringLiteral("systemctl"),
               {QStringLiteral("--user"), QStringLiteral("daemon-reload")});

    EXPECT_TRUE(registered);
    EXPECT_TRUE(listed.contains(at.toString(QStringLiteral("yyyy-MM-dd HH:mm:00")).toLatin1()))
        << listed.constData();
}

}  // namespace
