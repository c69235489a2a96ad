// SPDX-License-Identifier: GPL-3.0-or-later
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

// In UTC, the zone the timers are written in: the minutes below read the
// same whatever the machine's zone.
const QDateTime NOW(QDate(2026, 3, 14), QTime(10, 29, 45), Qt::UTC);

// Keeps the seconds: NOW yields 10:29:45 as epoch seconds, and dropping them to reach the minute
// is left to the service, as the "10:29:00" expected further down shows.
std::time_t Minute(const QDateTime& at) {
    return static_cast<std::time_t>(at.toSecsSinceEpoch());
}

// A file that cannot be opened reads as "<missing>" rather than as empty, so a failed comparison
// tells an absent unit from an empty one.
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
    // "%" is doubled in both columns because systemd expands specifiers in either place, while "$"
    // is doubled only in the expanding one: the four dollars of "$HOME ${X} $$" become eight.
    // Control and non-ASCII bytes turn into two-digit hex escapes one byte at a time, so the UTF-8
    // letter c3 a9 gives two of them.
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

// The members depend on their order: session reads config.Path() while it is being built, and
// service is handed runner, so each must come after what it uses.
class SystemdTimerServiceTest : public ::testing::Test {
protected:
    ConfigFolder config;
    // Of these variables only XDG_CONFIG_HOME is expected in the service file. The first test
    // compares that file whole, so a display or bus variable written there would fail it.
    SessionVariables session{{
        {"DISPLAY", ":0"},
        {"WAYLAND_DISPLAY", "wayland-0"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"XAUTHORITY", "/home/ann/.Xauthority"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
        {"XDG_CONFIG_HOME", QFile::encodeName(config.Path())},
    }};
    RecordingCommandRunner runner;
    // The fixed clock makes dates such as NOW.addDays(1) lie in the future whatever day the tests
    // run.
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

    ASSERT_TRUE(
        service.RunAppAtTime(program, Minute(QDateTime(QDate(2026, 3, 15), QTime(7, 5), Qt::UTC))));

    const QString name = SystemdTimerService::UnitName(program);
    EXPECT_TRUE(name.startsWith(QStringLiteral("padwick-run-at-")));
    // The prefix "padwick-run-at-" has 15 characters, and 32 more follow it whatever the length of
    // the program's path.
    EXPECT_EQ(name.size(), 15 + 32);
    // The whole text is compared, so an added, dropped or reordered line fails here. configHome
    // goes into the expected text unquoted, which holds only while the temporary path has no byte
    // that UnitQuoted would change.
    EXPECT_EQ(ReadFile(UnitPath(program, ".service")),
              "[Unit]\n"
              "Description=Padwick reminder\n"
              "After=graphical-session.target\n"
              "\n"
              "[Service]\n"
              "Type=oneshot\n"
              "Environment=\"XDG_CONFIG_HOME=" +
                  configHome +
                  "\"\n"
                  "ExecStart=\"/opt/padwick/bin/chimer\"\n");
    // The time carries its own zone, so the machine's local zone does not shift it. AccuracySec=1s
    // replaces systemd's default of one minute, which could delay a reminder, and Persistent=true
    // makes systemd catch up on a time missed while the timer was inactive.
    EXPECT_EQ(ReadFile(UnitPath(program, ".timer")),
              "[Unit]\n"
              "Description=Padwick reminder\n"
              "\n"
              "[Timer]\n"
              "OnCalendar=2026-03-15 07:05:00 UTC\n"
              "AccuracySec=1s\n"
              "Persistent=true\n"
              "\n"
              "[Install]\n"
              "WantedBy=timers.target\n");
    // The reload comes first so that the manager knows the new files. Enabling brings the timer
    // back when the manager next starts, and restart, unlike start, also makes a timer that is
    // already running take up a changed time.
    EXPECT_EQ(runner.Lines(), QStringList({"systemctl --user daemon-reload",
                                           "systemctl --user enable " + name + ".timer",
                                           "systemctl --user restart " + name + ".timer"}));
}

// What `chimer --list` and `--clear` ask: the timer stopped, the units gone.
TEST_F(SystemdTimerServiceTest, ClearStopsAndRemovesTheProgramsUnitsOnly) {
    const QString program = QStringLiteral("/opt/padwick/bin/chimer");
    const QString other = QStringLiteral("/home/ann/padwick/bin/chimer");
    EXPECT_TRUE(service.Describe(program).isEmpty());
    ASSERT_TRUE(service.RunAppAtTime(program, Minute(NOW.addDays(1))));
    ASSERT_TRUE(service.RunAppAtTime(other, Minute(NOW.addDays(1))));
    EXPECT_TRUE(service.Describe(program).startsWith(QStringLiteral("systemd timer ") +
                                                     UnitPath(program, ".timer")));
    // Drops the six commands of the two registrations, three each, so that the list below holds
    // only what Clear runs.
    runner.commands.clear();

    ASSERT_TRUE(service.Clear(program));
    const QString name = SystemdTimerService::UnitName(program);
    // The timer is disabled and stopped while its file still exists, since systemctl reads the
    // [Install] section from it; the reload then makes the manager forget the removed units.
    EXPECT_EQ(runner.Lines(), QStringList({"systemctl --user disable --now " + name + ".timer",
                                           "systemctl --user daemon-reload"}));
    EXPECT_FALSE(QFile::exists(UnitPath(program, ".timer")));
    EXPECT_FALSE(QFile::exists(UnitPath(program, ".service")));
    EXPECT_TRUE(QFile::exists(UnitPath(other, ".timer")));
    EXPECT_TRUE(service.Describe(program).isEmpty());
}

TEST_F(SystemdTimerServiceTest, NewRegistrationForTheSameFileReplacesTheUnits) {
    const QString program = QStringLiteral("/opt/padwick/bin/chimer");
    const QString other = QStringLiteral("/home/ann/padwick/bin/chimer");
    ASSERT_TRUE(service.RunAppAtTime(program, Minute(NOW.addDays(1))));
    ASSERT_TRUE(service.RunAppAtTime(other, Minute(NOW.addDays(3))));
    // Registers the first program again with another program's registration in between, so
    // replacing must go by the path and not by whichever registration was last.
    ASSERT_TRUE(service.RunAppAtTime(program, Minute(NOW.addDays(2))));

    EXPECT_NE(SystemdTimerService::UnitName(program), SystemdTimerService::UnitName(other));
    // NOW plus two days is 16 March at 10:29:45, and the unit holds the start of that minute.
    EXPECT_TRUE(
        ReadFile(UnitPath(program, ".timer")).contains("OnCalendar=2026-03-16 10:29:00 UTC\n"));
    EXPECT_TRUE(
        ReadFile(UnitPath(other, ".timer")).contains("OnCalendar=2026-03-17 10:29:00 UTC\n"));
    QStringList units =
        QDir(config.Path() + QStringLiteral("/systemd/user")).entryList(QDir::Files);
    // Two programs with a .service and a .timer each make four files; if the name also depended on
    // the time, the three registrations would leave six.
    EXPECT_EQ(units.size(), 4);
}

TEST_F(SystemdTimerServiceTest, PathsSystemdWouldRefuseAreStartedThroughTheShellAsData) {
    const QString program = QStringLiteral("/home/ann/it's \"$(odd)\" 100%\n/chimer");
    ASSERT_TRUE(service.RunAppAtTime(program, Minute(NOW.addDays(1))));
    // The shell's script is only exec "$0", and the path follows as a separate argument that
    // becomes $0, so the shell does not parse $(odd) as a command. systemd reduces each "$$" to
    // "$" before the shell sees it, and in the path "%" is written "%%" and the newline \x0a.
    EXPECT_TRUE(ReadFile(UnitPath(program, ".service"))
                    .endsWith("\nExecStart=/bin/sh -c \"exec \\\"$$0\\\"\" "
                              "\"/home/ann/it's \\\"$$(odd)\\\" 100%%\\x0a/chimer\"\n"));
}

TEST_F(SystemdTimerServiceTest, CurrentOrPastMinuteIsRefusedAndNothingWritten) {
    // NOW stands 45 seconds into its minute, so even the current minute has already begun and
    // counts as past, just like the one an hour earlier.
    for (const QDateTime& at : {NOW, NOW.addSecs(-3600)}) {
        EXPECT_FALSE(service.RunAppAtTime(QStringLiteral("/opt/chimer"), Minute(at)));
    }
    // The refusal has to come before any side effect: no command is run and not even the systemd
    // folder is created.
    EXPECT_TRUE(runner.commands.empty());
    EXPECT_FALSE(QDir(config.Path() + QStringLiteral("/systemd")).exists());
}

TEST_F(SystemdTimerServiceTest, FailedCommandRefusesTheRegistration) {
    // contains() compares whole words, so only the enable command gets exit code 1; daemon-reload
    // before it still succeeds, which gives the two commands counted below.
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
        // systemd-analyze also checks that the ExecStart program exists and is executable, so a
        // real binary is put at the path; QFile::copy keeps its permissions but does not create
        // the folder.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
        ASSERT_TRUE(service.RunAppAtTime(program, Minute(NOW.addDays(1))));

        QProcess verify;
        verify.start(QStringLiteral("systemd-analyze"),
                     {QStringLiteral("verify"), QStringLiteral("--man=no"),
                      UnitPath(program, ".service"), UnitPath(program, ".timer")});
        ASSERT_TRUE(verify.waitForFinished(60000));
        const QByteArray said = verify.readAllStandardOutput() + verify.readAllStandardError();
        EXPECT_EQ(verify.exitCode(), 0) << said.constData();
        // systemd can ignore a line it does not understand with just a warning and still exit with
        // 0, so the output must be empty as well.
        EXPECT_EQ(said, QByteArray()) << "warnings: " << said.constData();
    }
}

// Against the user manager of this session, where one runs. Every unit made
// here is removed.
class SystemdTimerServiceRealTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Googletest still calls TearDown after a skip in SetUp; with nothing registered it then
        // runs no command.
        if (!SystemdTimerService::IsAvailable(runner)) {
            GTEST_SKIP() << "no systemd user manager runs in this session";
        }
        ASSERT_TRUE(programs.isValid());
    }
    // Disables each timer before deleting its files, because systemctl needs the unit to undo the
    // enabling, and reloads once at the end. A program registered twice is listed twice, and the
    // second pass finds nothing left to remove.
    void TearDown() override {
        for (const QString& program : registered) {
            const QString name = SystemdTimerService::UnitName(program);
            Systemctl({QStringLiteral("disable"), QStringLiteral("--now"), name + ".timer"});
            QFile::remove(SystemdTimerService::UnitFolder() + '/' + name + ".timer");
            QFile::remove(SystemdTimerService::UnitFolder() + '/' + name + ".service");
        }
        if (!registered.isEmpty()) {
            Systemctl({QStringLiteral("daemon-reload")});
        }
    }

    // The program is noted before the attempt, so units left by a registration that fails halfway
    // are still cleaned up. Tests in this fixture should register through here and not call the
    // service directly.
    bool Register(const QString& program, const QDateTime& at) {
        registered.append(program);
        return static_cast<bool>(service.RunAppAtTime(program, Minute(at)));
    }
    CommandRunner::Result Systemctl(const QStringList& arguments) {
        return runner.Run(QStringLiteral("systemctl"), QStringList{"--user"} + arguments);
    }

    ProcessCommandRunner runner;
    SystemdTimerService service{runner};
    QTemporaryDir programs;
    QStringList registered;
};

TEST_F(SystemdTimerServiceRealTest, TimerIsSetForTheMinute) {
    const QString program = programs.filePath(QStringLiteral("chimer"));
    // Two days ahead in local time, so the timer does not fire while the test runs. The expected
    // text below is converted to UTC: in a zone two hours ahead, 10:30 becomes 08:30.
    const QDateTime at(QDate::currentDate().addDays(2), QTime(10, 30));
    ASSERT_TRUE(Register(program, at.addDays(1)));
    ASSERT_TRUE(Register(program, at));  // replaces the first

    const QString timer = SystemdTimerService::UnitName(program) + QStringLiteral(".timer");
    const QByteArray calendar = Systemctl({QStringLiteral("show"), QStringLiteral("-P"),
                                           QStringLiteral("TimersCalendar"), timer})
                                    .output;
    EXPECT_TRUE(calendar.contains(
        at.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:00 UTC")).toLatin1()))
        << calendar.constData();
    EXPECT_EQ(Systemctl({QStringLiteral("is-active"), timer}).output.trimmed(), "active");
    EXPECT_EQ(Systemctl({QStringLiteral("is-enabled"), timer}).output.trimmed(), "enabled");
}

TEST_F(SystemdTimerServiceRealTest, ServiceStartsExactlyTheProgramAtAHostilePath) {
    // Holds characters that a shell or systemd would treat specially, among them both kinds of
    // command substitution, a variable, a specifier, a backslash before a newline, and a
    // semicolon.
    const QString folder =
        programs.filePath(QStringLiteral("it's \"$(touch pwned)\" `x` ${HOME} 100%n \\\n;"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/chimer");
    const QString record = programs.filePath(QStringLiteral("record"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script records its argument count and then the path it was started by. The record path
    // stands in single quotes, so the temporary folder's name must not contain one.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$0\" > '" + QFile::encodeName(record) + "'\n");
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    ASSERT_TRUE(Register(program, QDateTime::currentDateTime().addDays(1)));
    // The one-shot service runs now, as its timer would start it.
    const CommandRunner::Result started =
        Systemctl({QStringLiteral("start"), SystemdTimerService::UnitName(program) + ".service"});
    EXPECT_TRUE(started.Succeeded()) << started.errors.constData();

    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << "the program did not run";
    // Zero arguments and the unchanged path prove that nothing was split or expanded on the way; a
    // path broken at a space would alter the count or shorten $0.
    EXPECT_EQ(recorded.readAll(), "0\n" + QFile::encodeName(program) + "\n");
    EXPECT_FALSE(QFile::exists(programs.filePath(QStringLiteral("pwned"))));
}

}  // namespace
