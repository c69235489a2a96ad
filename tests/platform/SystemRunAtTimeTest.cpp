// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemRunAtTime.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "AtdService.h"
#include "NoRunAtTimeService.h"
#include "RecordingCommandRunner.h"
#include "RecordingMessagePresenter.h"
#include "SessionEnvironment.h"
#include "SessionStartEntry.h"
#include "SessionVariables.h"
#include "SystemdTimerService.h"

namespace {

// Noon local time on 1 June of the year after the current one: a run on 31 December 2030 gives 1
// June 2031. Counting from today keeps the time at least five months ahead whenever the tests run,
// so a refusal can't come from a time already past.
std::time_t NextYear() {
    return static_cast<std::time_t>(
        QDateTime(QDate(QDate::currentDate().year() + 1, 6, 1), QTime(12, 0)).toSecsSinceEpoch());
}

// The reason goes back to the caller, which tells the user; standard error
// hears of it once a run.
TEST(NoRunAtTimeServiceTest, RefusesWithTheReasonAndSaysSoOncePerRun) {
    RecordingMessagePresenter presenter;
    NoRunAtTimeService service;
    testing::internal::CaptureStderr();
    const RunAtTimeService::Result first =
        service.RunAppAtTime(QStringLiteral("/opt/chimer"), NextYear());
    EXPECT_FALSE(first);
    EXPECT_EQ(first.reason, QStringLiteral("neither a systemd user session nor the at daemon "
                                           "(atd) is running"));
    // The same program again, then another one: both are still refused, and the line on standard
    // error must not come back for a new program either.
    EXPECT_FALSE(service.RunAppAtTime(QStringLiteral("/opt/chimer"), NextYear()));
    EXPECT_FALSE(service.RunAppAtTime(QStringLiteral("/opt/other"), NextYear()));
    // The capture spans all three calls, so the exact comparison below fails on a repeated line as
    // well as on a missing one.
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(presenter.messages.isEmpty());
    EXPECT_EQ(said, std::string(NoRunAtTimeService::MESSAGE) + "\n");
}

TEST(NoRunAtTimeServiceTest, PastMinuteIsRefusedWithoutAWord) {
    NoRunAtTimeService service;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(service.RunAppAtTime(QStringLiteral("/opt/chimer"), 978350400));  // 2001
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The systemd probe: a user manager's socket and its answer.
TEST(SystemRunAtTimeTest, SystemdIsChosenOnlyWhenItsUserManagerAnswers) {
    QTemporaryDir runtime;
    ASSERT_TRUE(QDir(runtime.path()).mkpath(QStringLiteral("systemd")));
    struct Case {
        bool socket;
        QByteArray state;
        bool systemd;
    };
    // The answer's text decides, not the exit status: "degraded" comes with status 1 below and
    // still counts as systemd. "offline" and an empty answer rule it out though the socket is
    // there, and the last case rules it out without the socket though the command would say
    // "running".
    const Case cases[] = {
        {true, "running\n", true}, {true, "degraded\n", true},  {true, "offline\n", false},
        {true, "", false},         {false, "running\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state.constData());
        SessionVariables session{{{"XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()}}};
        QFile socket(runtime.filePath(QStringLiteral("systemd/private")));
        // An ordinary empty file serves as the socket. It stays in the shared folder from one case
        // to the next, so a case without a socket has to remove it.
        if (c.socket) {
            ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
            socket.close();
        } else {
            socket.remove();
        }
        RecordingCommandRunner runner;
        runner.answer = [&](const QStringList& words) {
            return words.contains(QStringLiteral("is-system-running"))
                       ? RecordingCommandRunner::Answer(c.state == "running\n" ? 0 : 1, c.state)
                       : RecordingCommandRunner::Answer(1);
        };
        const auto service = SystemRunAtTime::Choose(runner);
        // Only systemd or not is checked here; what is chosen in its place is the subject of the
        // last test.
        EXPECT_EQ(dynamic_cast<SystemdTimerService*>(service.get()) != nullptr, c.systemd);
    }
}

// The probes start programs: a window that registers nothing runs none.
TEST(SystemRunAtTimeTest, TheBackendIsChosenAtTheFirstRegistrationAndOnlyOnce) {
    QTemporaryDir runtime;
    ASSERT_TRUE(QDir(runtime.path()).mkpath(QStringLiteral("systemd")));
    QFile socket(runtime.filePath(QStringLiteral("systemd/private")));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    QTemporaryDir config;
    // The temporary configuration folder keeps the registration's files away from those of the
    // user running the tests. XDG_CONFIG_HOME is not among the saved variables expected at the
    // end.
    SessionVariables session{{{"XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()},
                              {"DISPLAY", ":5"},
                              {"XDG_CONFIG_HOME", QFile::encodeName(config.path())}}};
    RecordingCommandRunner runner;
    // Every other command succeeds with no output, so the registration can go on past the probe.
    runner.answer = [](const QStringList& words) {
        return words.contains(QStringLiteral("is-system-running"))
                   ? RecordingCommandRunner::Answer(0, "running\n")
                   : RecordingCommandRunner::Answer(0);
    };
    const auto service = SystemRunAtTime::ChooseOnFirstUse(runner);
    EXPECT_TRUE(runner.commands.empty());

    service->RunAppAtTime(QStringLiteral("/opt/chimer"), NextYear());
    // Taken before the second registration, so these lines belong to the first alone; the probe
    // must lead them.
    const QStringList first = runner.Lines();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(first.first().contains(QStringLiteral("is-system-running")))
        << first.join('\n').toStdString();
    EXPECT_EQ(first.filter(QStringLiteral("is-system-running")).size(), 1);
    // The registration itself went to the systemd backend.
    EXPECT_GT(first.size(), 1);

    // The runner keeps the commands of both registrations, so a count still at 1 means that the
    // second reused the backend; another probe would make it 2.
    service->RunAppAtTime(QStringLiteral("/opt/chimer"), NextYear());
    EXPECT_EQ(runner.Lines().filter(QStringLiteral("is-system-running")).size(), 1);

    // A registration leaves what a start outside the session needs: the
    // session's display, and the entry that rings missed reminders at login.
    EXPECT_EQ(SessionEnvironment::LoadSaved(),
              SessionEnvironment::Variables(
                  {{"DISPLAY", ":5"}, {"XDG_RUNTIME_DIR", runtime.path().toLocal8Bit()}}));
    EXPECT_TRUE(QFile::exists(SessionStartEntry::Path(QStringLiteral("/opt/chimer"))));
}

TEST(SystemRunAtTimeTest, WithoutSystemdAtdOrNothingIsChosen) {
    SessionVariables session{{}};  // no runtime folder: no user manager
    RecordingCommandRunner runner;
    runner.answer = [](const QStringList&) { return RecordingCommandRunner::Answer(1); };
    const auto service = SystemRunAtTime::Choose(runner);
    // Whether atd is available is asked with the same runner that Choose got, so the expected
    // backend follows the answer instead of assuming one.
    if (AtdService::IsAvailable(runner)) {
        EXPECT_NE(dynamic_cast<AtdService*>(service.get()), nullptr);
    } else {
        EXPECT_NE(dynamic_cast<NoRunAtTimeService*>(service.get()), nullptr);
    }
}

}  // namespace
