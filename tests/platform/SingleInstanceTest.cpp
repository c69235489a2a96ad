// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <memory>

namespace {

const QString NAME = QStringLiteral("padwick-instance-test");
// Generous upper bounds for other processes on a busy machine; nothing waits
// for them to pass.
const int PROCESS_WAIT_MS = 30000;

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtime.isValid());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    }
    void TearDown() override {
        for (auto& process : processes) {
            process->kill();
            process->waitForFinished(PROCESS_WAIT_MS);
        }
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
    }

    QProcess& Start(const QString& role) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        process.start(QCoreApplication::applicationFilePath(), {role, NAME});
        EXPECT_TRUE(process.waitForStarted(PROCESS_WAIT_MS));
        return process;
    }

    // Reads the process's output until a line `expected` arrives or it ends.
    static bool WaitForLine(QProcess& process, const QByteArray& expected) {
        const QDeadlineTimer deadline(PROCESS_WAIT_MS);
        for (;;) {
            while (process.canReadLine()) {
                if (process.readLine().trimmed() == expected) {
                    return true;
                }
            }
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning ||
                !process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
                return process.canReadLine() && WaitForLine(process, expected);
            }
        }
    }

    QProcess& StartHolder() {
        QProcess& holder = Start(QStringLiteral("--hold"));
        EXPECT_TRUE(WaitForLine(holder, "acquired"));
        return holder;
    }

    // A later start in its own process: it must be refused and reach `running`.
    void ExpectLaterStartWakes(SingleInstance& running) {
        QSignalSpy activated(&running, &SingleInstance::Activated);
        QProcess& later = Start(QStringLiteral("--notify"));
        // Our own server answers only while the event loop runs.
        const QDeadlineTimer deadline(PROCESS_WAIT_MS);
        while (later.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            activated.wait(100);
            later.waitForFinished(10);
        }
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0) << "1: it took the lock, 2: nobody answered";
        EXPECT_EQ(activated.count(), 1);
    }

    QTemporaryDir runtime;
    QByteArray savedRuntime;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(SingleInstanceTest, SecondStartIsRefusedAndWakesTheRunningProcess) {
    QProcess& first = StartHolder();

    SingleInstance second(NAME);
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(second.NotifyRunning(PROCESS_WAIT_MS));
    EXPECT_TRUE(WaitForLine(first, "activated"));

    // And again from a third process, without the first missing a beat.
    QProcess& third = Start(QStringLiteral("--notify"));
    ASSERT_TRUE(third.waitForFinished(PROCESS_WAIT_MS));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_TRUE(WaitForLine(first, "activated"));
}

TEST_F(SingleInstanceTest, KilledHolderFreesTheLockAtOnce) {
    QProcess& first = StartHolder();
    first.kill();  // SIGKILL: no destructor, the lock file and socket stay behind
    ASSERT_TRUE(first.waitForFinished(PROCESS_WAIT_MS));
    ASSERT_TRUE(QFile::exists(SingleInstance(NAME).LockPath()));

    SingleInstance next(NAME);
    // The first attempt succeeds: a lock whose holder is gone is no lock.
    ASSERT_TRUE(next.TryAcquire());
    // The killed holder's socket was replaced, so later starts reach this one.
    ExpectLaterStartWakes(next);
}

TEST_F(SingleInstanceTest, LeftoverFilesNeverBlock) {
    struct Leftover {
        const char* what;
        QByteArray lockContents;
        bool socketFile;
    };
    const Leftover leftovers[] = {
        {"empty lock file", "", false},
        {"lock file naming a live process", QByteArray::number(::getppid()) + "\n", false},
        {"lock file of garbage", "\xff\x00garbage", false},
        {"a file where the socket goes", "", true},
    };
    for (const Leftover& leftover : leftovers) {
        SCOPED_TRACE(leftover.what);
        {
            const SingleInstance paths(NAME);
            QFile lock(paths.LockPath());
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
            lock.write(leftover.lockContents);
            lock.close();
            if (leftover.socketFile) {
                QFile socket(paths.ServerPath());
                ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
            }
        }
        SingleInstance instance(NAME);
        ASSERT_TRUE(instance.TryAcquire());
        ExpectLaterStartWakes(instance);
    }
}

TEST_F(SingleInstanceTest, LockIsHeldForTheObjectsLifeAndNoLonger) {
    {
        SingleInstance first(NAME);
        ASSERT_TRUE(first.TryAcquire());
        EXPECT_TRUE(first.TryAcquire()) << "asking again keeps it";
        // Another process is refused while this object lives.
        QProcess& other = Start(QStringLiteral("--hold"));
        EXPECT_TRUE(WaitForLine(other, "refused"));
    }
    QProcess& other = Start(QStringLiteral("--hold"));
    EXPECT_TRUE(WaitForLine(other, "acquired"));
}

// The runtime folder's name is whatever the session made it: a later start
// reaches the running copy however it is spelt.
TEST_F(SingleInstanceTest, ALaterStartWakesTheRunningOneWhateverTheFolderIsCalled) {
    const QString spellings[] = {
        QStringLiteral("with a\nnewline"),
        QStringLiteral("spaces, \u00e9t\u00e9 and \"quotes\""),
        // Longer than a socket address holds (108 bytes).
        QString(120, QLatin1Char('x')),
    };
    for (const QString& spelling : spellings) {
        SCOPED_TRACE(spelling.toStdString());
        const QString folder = runtime.path() + u'/' + spelling;
        ASSERT_TRUE(QDir().mkpath(folder));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        const QString socket = folder + QStringLiteral("/%1-%2").arg(NAME).arg(::getuid());
        testing::internal::CaptureStderr();
        {
            SingleInstance running(NAME);
            ASSERT_TRUE(running.TryAcquire());
            EXPECT_TRUE(QFileInfo::exists(socket));
            ExpectLaterStartWakes(running);
        }
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(said.find("cannot reach"), std::string::npos) << said;
        // The socket lay in the folder itself, and went with the running copy.
        EXPECT_FALSE(QFileInfo::exists(socket));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
}

TEST_F(SingleInstanceTest, NotifyWithNobodyRunningFails) {
    SingleInstance lonely(NAME);
    EXPECT_FALSE(lonely.NotifyRunning(200));
}

}  // namespace
