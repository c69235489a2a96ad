// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtdService.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ProcessCommandRunner.h"
#include "RecordingCommandRunner.h"
#include "SessionVariables.h"
#include "TimeZone.h"

namespace {

// In UTC, the zone at is run in: the minutes below read the same whatever
// the machine's zone.
const QDateTime NOW(QDate(2026, 3, 14), QTime(10, 29, 45), Qt::UTC);

// Gives the seconds since the epoch that RunAppAtTime takes. Nothing is rounded here: NOW plus 15
// seconds is exactly 10:30:00, while NOW itself keeps its 45 seconds.
std::time_t Minute(const QDateTime& at) {
    return static_cast<std::time_t>(at.toSecsSinceEpoch());
}

// A folder name that would run commands or split words if it reached the
// shell unquoted.
const QString HOSTILE_FOLDER =
    QStringLiteral("it's \"odd\" $(touch pwned1) `touch pwned2` ${HOME}\n;touch pwned3 & \\ ");

// Writes an executable script at `path` that records its argument count,
// $0 and DISPLAY in `record`.
void WriteRecorder(const QString& path, const QString& record) {
    QFile script(path);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script prints one value per line, so a start without arguments and with DISPLAY ":9"
    // leaves "0\n:9\n". The record's path is quoted as well, as it becomes part of shell text.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$DISPLAY\" > " +
                 AtdService::ShellQuoted(QFile::encodeName(record)) + "\n");
    // Closing writes out what QFile still buffers; without it the shell could find an empty
    // script.
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Inside single quotes the shell takes every character literally except the quote itself. So only
// that one is replaced, by a sequence that closes the string, adds an escaped quote and opens the
// string again.
TEST(AtdServiceTest, ShellQuotingKeepsEveryByteAsData) {
    struct Case {
        QByteArray value;
        QByteArray quoted;
    };
    // An empty value still needs its pair of quotes, or the word would vanish from the command. A
    // value of two quotes grows to ten characters: four for each quote and the outer pair.
    const Case cases[] = {
        {"", "''"},
        {"/usr/bin/chimer", "'/usr/bin/chimer'"},
        {"it's", "'it'\\''s'"},
        {"''", "''\\'''\\'''"},
        {"$(x) `y` ${z} \"q\" \\ ; & |", "'$(x) `y` ${z} \"q\" \\ ; & |'"},
        {"a\nb", "'a\nb'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AtdService::ShellQuoted(c.value), c.quoted) << c.value.constData();
    }
}

// Runs the service against a recording runner and a clock fixed at NOW, so no daemon is needed and
// the exact command lines can be compared. A test sets runner.answer to play the replies of atq
// and at.
class AtdServiceCommandsTest : public ::testing::Test {
protected:
    // SessionEnvironment::Capture picks these values up. The quote and the blank in them put the
    // quoting to work, and TZ is left out, which is why the job text is expected to say "unset
    // TZ".
    SessionVariables session{{
        {"DISPLAY", ":7"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"XAUTHORITY", "/home/o'neil/.Xauthority"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"},
        {"XDG_CONFIG_HOME", "/home/o'neil/my config"},
    }};
    RecordingCommandRunner runner;
    // Declared after runner, because members are initialised in order of declaration and the
    // service is built from it.
    AtdService service{runner, [] { return NOW; }};
    const QString program = QStringLiteral("/opt/pad wick/bin/chimer");
};

TEST_F(AtdServiceCommandsTest, JobTextExportsTheSessionAndExecsTheProgram) {
    const QByteArray marker = AtdService::MarkerLine(program);
    // The marker is a shell comment, so it does nothing when the job runs, yet it ties the text
    // that "at -c" prints to a program. Its fixed 32 hex digits keep the characters of the path
    // out of the line, where a newline would end the comment.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^# padwick-run-at [0-9a-f]{32}$"))
                    .match(QString::fromLatin1(marker))
                    .hasMatch())
        << marker.constData();
    // at copies its own environment into the job, including the TZ=UTC0 it is run with. The job
    // therefore has to set the session's TZ or, as here, unset it before the program starts.
    EXPECT_EQ(AtdService::JobText(program, SessionEnvironment::Capture()),
              marker +
                  "\n"
                  "export DISPLAY=':7'\n"
                  "export XDG_RUNTIME_DIR='/run/user/1000'\n"
                  "export XAUTHORITY='/home/o'\\''neil/.Xauthority'\n"
                  "export DBUS_SESSION_BUS_ADDRESS='unix:path=/run/user/1000/bus'\n"
                  "export XDG_CONFIG_HOME='/home/o'\\''neil/my config'\n"
                  "unset TZ\n"
                  "exec '/opt/pad wick/bin/chimer'\n");
    // Each program file has its own marker.
    EXPECT_NE(marker, AtdService::MarkerLine(QStringLiteral("/opt/pad wick/bin/chimer2")));
}

TEST_F(AtdServiceCommandsTest, NewJobIsAddedThenTheProgramsEarlierJobsRemoved) {
    // The marker follows other lines here, as it does after at's own preamble, so it has to be
    // found as a line anywhere in the text.
    const QByteArray mine = "#!/bin/sh\nexport X=1\ncd / || exit 1\n" +
                            AtdService::MarkerLine(program) + "\nexec 'x'\n";
    const QByteArray other = "#!/bin/sh\n" +
                             AtdService::MarkerLine(QStringLiteral("/opt/other/chimer")) +
                             "\nexec 'y'\n";
    runner.answer = [&](const QStringList& words) {
        const QString line = words.join(QLatin1Char(' '));
        if (line == QStringLiteral("atq -q a")) {
            return RecordingCommandRunner::Answer(0,
                                                  "5\tSat Mar 14 11:00:00 2026 a user\n"
                                                  "7\tSat Mar 14 12:00:00 2026 a user\n"
                                                  "9\tSat Mar 14 13:00:00 2026 a user\n");
        }
        if (line == QStringLiteral("at -c 5") || line == QStringLiteral("at -c 9")) {
            return RecordingCommandRunner::Answer(0, mine);
        }
        if (line == QStringLiteral("at -c 7")) {
            return RecordingCommandRunner::Answer(0, other);
        }
        return RecordingCommandRunner::Answer(0);
    };

    // 10:29:45 plus 15 seconds is 10:30:00, the start of the next minute and so the earliest time
    // accepted; it appears as 202603141030 below.
    EXPECT_TRUE(service.RunAppAtTime(program, Minute(NOW.addSecs(15))));

    // The order is part of the contract. The earlier jobs are looked up before the new one is
    // added, so the new one cannot be among those removed, and atrm comes last, so a failing at
    // costs nothing. Job 7 carries another program's marker and stays.
    EXPECT_EQ(runner.Lines(), QStringList({"atq -q a", "at -c 5", "at -c 7", "at -c 9",
                                           "env TZ=UTC0 at -q a -t 202603141030", "atrm 5 9"}));
    // Index 4 is the at command, after atq and three "at -c" calls.
    const auto& at = runner.commands[4];
    EXPECT_EQ(at.input, AtdService::JobText(program, SessionEnvironment::Capture()));
    // at stores the folder it is run in and the job changes to it before running, so a folder that
    // may vanish in the meantime would make the job fail.
    EXPECT_EQ(at.workingDirectory, QStringLiteral("/"));
}

// What `chimer --list` and `--clear` ask: this program's jobs only.
TEST_F(AtdServiceCommandsTest, ClearRemovesOnlyThisProgramsJobsAndDescribeNamesThem) {
    runner.answer = [&](const QStringList& words) {
        const QString line = words.join(QLatin1Char(' '));
        if (line == QStringLiteral("atq -q a")) {
            return RecordingCommandRunner::Answer(0,
                                                  "5\tSat Mar 14 11:00:00 2026 a user\n"
                                                  "7\tSat Mar 14 12:00:00 2026 a user\n");
        }
        if (line == QStringLiteral("at -c 5")) {
            return RecordingCommandRunner::Answer(0, '\n' + AtdService::MarkerLine(program) + '\n');
        }
        // Job 7 shares the start of the marker but not the rest, so comparing only the "#
        // padwick-run-at" part would wrongly claim it.
        return RecordingCommandRunner::Answer(0, "#!/bin/sh\n# padwick-run-at other\n");
    };
    EXPECT_EQ(service.Describe(program),
              QStringLiteral("at job 5 Sat Mar 14 11:00:00 2026 a user\n"));
    EXPECT_TRUE(service.Clear(program));
    EXPECT_EQ(runner.Lines().last(), QStringLiteral("atrm 5"));

    // The recorded commands are dropped so that the "atrm 5" from above is not counted. With an
    // empty queue Clear must still succeed, and without atrm, which needs a job number.
    runner.commands.clear();
    runner.answer = [](const QStringList&) { return RecordingCommandRunner::Answer(0); };
    EXPECT_TRUE(service.Describe(program).isEmpty());
    EXPECT_TRUE(service.Clear(program));
    EXPECT_TRUE(runner.Lines().filter(QStringLiteral("atrm")).isEmpty()) << "nothing to remove";
}

TEST_F(AtdServiceCommandsTest, FailedAtKeepsTheEarlierJob) {
    runner.answer = [&](const QStringList& words) {
        const QString line = words.join(QLatin1Char(' '));
        if (line == QStringLiteral("atq -q a")) {
            return RecordingCommandRunner::Answer(0, "5\tSat Mar 14 11:00:00 2026 a user\n");
        }
        if (line == QStringLiteral("at -c 5")) {
            return RecordingCommandRunner::Answer(0, '\n' + AtdService::MarkerLine(program) + '\n');
        }
        // Only the command that adds a job has a "-t" word, so it alone fails.
        return RecordingCommandRunner::Answer(words.contains(QStringLiteral("-t")) ? 1 : 0);
    };
    EXPECT_FALSE(service.RunAppAtTime(program, Minute(NOW.addDays(1))));
    // A day after NOW is 10:29:45 on the 15th, and the seconds are dropped for at, giving
    // 202603151029. The list ends there: no atrm follows, so job 5 stays queued.
    EXPECT_EQ(runner.Lines(),
              QStringList({"atq -q a", "at -c 5", "env TZ=UTC0 at -q a -t 202603151029"}));
}

TEST_F(AtdServiceCommandsTest, CurrentOrPastMinuteIsRefusedWithoutACommand) {
    // Whole minutes count: NOW lies in 10:29, which has already begun, so it is refused like the
    // earlier times. The check comes before the queue is read, hence no command at all.
    for (const QDateTime& at : {NOW, NOW.addSecs(-60), NOW.addDays(-1)}) {
        EXPECT_FALSE(service.RunAppAtTime(program, Minute(at)));
    }
    EXPECT_TRUE(runner.commands.empty());
}

// Feeds the job text to a real shell on standard input, the way the daemon runs a job. Each part
// that could be expanded by mistake has its own file name: pwned1 to pwned3 for the folder, pwned4
// for the program and pwned5 for DISPLAY.
TEST(AtdServiceJobTest, HostileFolderCannotChangeWhatTheJobRuns) {
    QTemporaryDir sandbox;
    ASSERT_TRUE(sandbox.isValid());
    const QString folder = sandbox.filePath(HOSTILE_FOLDER);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + QStringLiteral("/chimer $(touch pwned4)");
    const QString record = sandbox.filePath(QStringLiteral("record"));
    WriteRecorder(program, record);
    SessionVariables session{{{"DISPLAY", ":9 $(touch pwned5) 'x'"}}};

    QProcess shell;
    // The touch commands use relative names, so a file made by one would land here, where the
    // listing below finds it.
    shell.setWorkingDirectory(sandbox.path());
    shell.start(QStringLiteral("/bin/sh"), {});
    ASSERT_TRUE(shell.waitForStarted());
    shell.write(AtdService::JobText(program, SessionEnvironment::Capture()));
    // Marks the end of the script, so a shell that never got to exec stops instead of waiting for
    // more input.
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished());
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().constData();

    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly)) << "the program did not run";
    // A count of 0 shows that the path stayed one word in spite of its blanks and newline, and
    // DISPLAY arrives with its "$(...)" unexpanded.
    EXPECT_EQ(recorded.readAll(), QByteArray("0\n:9 $(touch pwned5) 'x'\n"));
    // Nothing but the program and its record came to be.
    QStringList made = QDir(sandbox.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Makes the comparison independent of the order in which the folder is listed; "it's" sorts
    // before "record".
    made.sort();
    EXPECT_EQ(made, QStringList({HOSTILE_FOLDER, QStringLiteral("record")}));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({QStringLiteral("chimer $(touch pwned4)")}));
}

// Against the at daemon of this machine. Every job made here is removed.
class AtdServiceRealTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here keeps the test body from running. TearDown still runs, but programs is
        // empty then, so it issues no command.
        if (!AtdService::IsAvailable(runner)) {
            GTEST_SKIP() << "atd is not running (scripts/test.sh starts it); the at daemon "
                            "tests are skipped";
        }
        ASSERT_TRUE(sandbox.isValid());
    }
    void TearDown() override {
        // Looks the jobs up by program instead of by remembered numbers, so those of a test that
        // stopped halfway are found too.
        for (const QString& program : programs) {
            const QStringList jobs = service.JobsFor(program);
            if (!jobs.isEmpty()) {
                runner.Run(QStringLiteral("atrm"), jobs);
            }
        }
    }

    // Registers the path for TearDown, so a test must get its program from here or its job stays
    // queued. Only the folder is made, not the program: the jobs lie days ahead and are removed
    // long before they are due.
    QString Program(const QString& relative) {
        const QString path = sandbox.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        programs.append(path);
        return path;
    }

    // The queue's line for job `number`, split into words, as atq shows it
    // in `zone` (empty: this process's).
    QStringList QueueLine(const QString& number, const char* zone = nullptr) {
        // env sets TZ for this one atq, leaving the zone of the test process alone.
        const QByteArray queue =
            zone ? runner
                       .Run(QStringLiteral("env"),
                            {QStringLiteral("TZ=") + QLatin1String(zone), QStringLiteral("atq")})
                       .output
                 : runner.Run(QStringLiteral("atq"), {}).output;
        for (const QByteArray& line : queue.split('\n')) {
            // atq puts a tab after the number and may pad a one-digit day with a second blank, so
            // any run of whitespace separates words. "5\tSat Mar 14 11:00:00 2026 a user" has the
            // number as word 0 and the date and time as words 1 to 5.
            const QStringList words = QString::fromLocal8Bit(line).split(
                QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
            // The whole word is compared, so job 5 is not taken for job 57.
            if (!words.isEmpty() && words.first() == number) {
                return words;
            }
        }
        return {};
    }

    // The words atq shows for `at`: weekday, month, day, time, year.
    static QStringList QueueWords(const QDateTime& at) {
        // The C locale gives English names such as "Sat" and "Mar" whatever the machine's
        // language. The day has no padding, since QueueLine drops it too.
        const QLocale c = QLocale::c();
        return {c.toString(at.date(), QStringLiteral("ddd")),
                c.toString(at.date(), QStringLiteral("MMM")), QString::number(at.date().day()),
                at.time().toString(QStringLiteral("HH:mm:00")), QString::number(at.date().year())};
    }

    ProcessCommandRunner runner;
    AtdService service{runner};
    QTemporaryDir sandbox;
    QStringList programs;
};

TEST_F(AtdServiceRealTest, JobRunsTheProgramAtTheMinuteAndANewOneReplacesIt) {
    SessionVariables session{{{"DISPLAY", ":42"}}};
    const QString program = Program(QStringLiteral("bin/chimer"));
    // Two days ahead, so that the job cannot come due while the test runs.
    const QDateTime first = QDateTime(QDate::currentDate().addDays(2), QTime(10, 30));
    ASSERT_TRUE(service.RunAppAtTime(program, Minute(first)));

    QStringList jobs = service.JobsFor(program);
    ASSERT_EQ(jobs.size(), 1);
    EXPECT_EQ(QueueLine(jobs.first()).mid(1, 5), QueueWords(first));
    const QByteArray text =
        runner.Run(QStringLiteral("at"), {QStringLiteral("-c"), jobs.first()}).output;
    // at adds its own preamble (and a blank line at the end).
    EXPECT_TRUE(text.contains('\n' + AtdService::JobText(program, SessionEnvironment::Capture())))
        << text.constData();
    EXPECT_TRUE(text.contains("\nexport DISPLAY=':42'\n"));
    EXPECT_TRUE(
        text.contains("\nexec " + AtdService::ShellQuoted(QFile::encodeName(program)) + "\n"));

    // One day and 25 minutes later is 10:55 on the third day from now, so both the date and the
    // time tell the new job from the old one.
    const QDateTime second = first.addDays(1).addSecs(25 * 60);
    ASSERT_TRUE(service.RunAppAtTime(program, Minute(second)));
    jobs = service.JobsFor(program);
    ASSERT_EQ(jobs.size(), 1) << "the earlier job is gone";
    EXPECT_EQ(QueueLine(jobs.first()).mid(1, 5), QueueWords(second));
}

// A minute the local clock skips or repeats is still one moment to the
// daemon, whatever the zone the program runs in.
TEST_F(AtdServiceRealTest, MomentsAroundAClockChangeAreQueuedAsThoseMoments) {
    TimeZone zone("Europe/Berlin");
    SessionVariables session{{{"TZ", "Europe/Berlin"}}};
    const QString program = Program(QStringLiteral("bin/chimer"));
    const std::time_t gapEnd = 1806195600;      // 2027-03-28 03:00 summer time, 01:00 UTC
    const std::time_t secondPass = 1824944700;  // 2027-10-31 02:05 winter time, 01:05 UTC
    // On the first date the clock jumps from 02:00 to 03:00. On the second, 02:05 comes twice, at
    // 00:05 and 01:05 UTC, and a local time given to at could not say which is meant.
    for (const std::time_t when : {gapEnd, secondPass}) {
        SCOPED_TRACE(when);
        ASSERT_TRUE(service.RunAppAtTime(program, when));
        const QStringList jobs = service.JobsFor(program);
        ASSERT_EQ(jobs.size(), 1);
        // The queue is read in UTC, because in Berlin time both passes of 02:05 would look the
        // same.
        EXPECT_EQ(QueueLine(jobs.first(), "UTC0").mid(1, 5),
                  QueueWords(QDateTime::fromSecsSinceEpoch(when, Qt::UTC)));
        const QByteArray text =
            runner.Run(QStringLiteral("at"), {QStringLiteral("-c"), jobs.first()}).output;
        // The program keeps the session's zone, not the one at was run in.
        EXPECT_TRUE(text.contains("\nexport TZ='Europe/Berlin'\n")) << text.constData();
    }
}

// Both files are named chimer and are due in the same minute, so only the full path can tell their
// jobs apart. Had the second call mixed them up, it would have removed the first job.
TEST_F(AtdServiceRealTest, OtherProgramsJobsStay) {
    const QString one = Program(QStringLiteral("one/chimer"));
    const QString two = Program(QStringLiteral("two/chimer"));
    const QDateTime at = QDateTime(QDate::currentDate().addDays(3), QTime(8, 5));
    ASSERT_TRUE(service.RunAppAtTime(one, Minute(at)));
    ASSERT_TRUE(service.RunAppAtTime(two, Minute(at)));
    EXPECT_EQ(service.JobsFor(one).size(), 1);
    EXPECT_EQ(service.JobsFor(two).size(), 1);
}

TEST_F(AtdServiceRealTest, HostilePathReachesTheDaemonAsData) {
    // The folder name holds a newline, so the path spans two lines of the job and only the quotes
    // keep it one word.
    const QString program = Program(HOSTILE_FOLDER + QStringLiteral("/chimer"));
    const QDateTime at = QDateTime(QDate::currentDate().addDays(2), QTime(23, 59));
    ASSERT_TRUE(service.RunAppAtTime(program, Minute(at)));
    const QStringList jobs = service.JobsFor(program);
    ASSERT_EQ(jobs.size(), 1);
    const QByteArray text =
        runner.Run(QStringLiteral("at"), {QStringLiteral("-c"), jobs.first()}).output;
    // The daemon keeps the text as given, and that text is checked by
    // HostileFolderCannotChangeWhatTheJobRuns.
    EXPECT_TRUE(text.contains('\n' + AtdService::JobText(program, SessionEnvironment::Capture())));
}

}  // namespace
