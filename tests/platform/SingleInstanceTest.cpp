// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "ActivationRequest.h"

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

    // `token`: the later start's XDG_ACTIVATION_TOKEN (null: unset).
    QProcess& Start(const QString& role, const QByteArray& token = QByteArray()) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        if (!token.isNull()) {
            environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromLatin1(token));
        }
        process.setProcessEnvironment(environment);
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

    // A later start in its own process: it must be refused and reach
    // `running`, handing over `token` as its launcher's (null: none); returns
    // the token that arrived.
    QByteArray ExpectLaterStartWakes(SingleInstance& running, const QByteArray& token = {}) {
        QSignalSpy activated(&running, &SingleInstance::Activated);
        QProcess& later = Start(QStringLiteral("--notify"), token);
        // Our own server answers only while the event loop runs.
        const QDeadlineTimer deadline(PROCESS_WAIT_MS);
        while (later.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            activated.wait(100);
            later.waitForFinished(10);
        }
        EXPECT_EQ(later.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(later.exitCode(), 0) << "1: it took the lock, 2: nobody answered";
        EXPECT_EQ(activated.count(), 1);
        return activated.isEmpty() ? QByteArray("(none)") : activated[0][0].toByteArray();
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

// The launcher's activation token goes with the later start's request; what
// is no token (a newline could start a second request) is not handed over.
TEST_F(SingleInstanceTest, TheLaterStartHandsOverItsActivationToken) {
    struct Case {
        const char* what;
        QByteArray token;  // null: not set
        QByteArray arrives;
    };
    const Case cases[] = {
        {"a token", "3f6a1c0e9b8d4f2a7c5e1b0d9a8f7e6c", "3f6a1c0e9b8d4f2a7c5e1b0d9a8f7e6c"},
        {"the longest", QByteArray(ActivationRequest::MAX_TOKEN_LENGTH, 'k'),
         QByteArray(ActivationRequest::MAX_TOKEN_LENGTH, 'k')},
        {"none", QByteArray(), ""},
        {"empty", "", ""},
        {"over-long", QByteArray(ActivationRequest::MAX_TOKEN_LENGTH + 1, 'k'), ""},
        {"a second line", "tok\nquit", ""},
        {"a space", "tok en", ""},
    };
    SingleInstance running(NAME);
    ASSERT_TRUE(running.TryAcquire());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ExpectLaterStartWakes(running, c.token), c.arrives);
    }
}

// What arrives on the socket is read as a request only when it is one;
// anything else is refused without acting, and the copy goes on answering.
TEST_F(SingleInstanceTest, TheRunningCopyActsOnlyOnRequests) {
    struct Case {
        const char* what;
        QByteArray sent;
        int firstPiece;  // bytes sent before the rest; 0: all at once
        bool answered;
        QByteArray token;
    };
    const Case cases[] = {
        {"an older copy's bare request", "activate\n", 0, true, ""},
        {"with a token", "activate tok-1\n", 0, true, "tok-1"},
        {"in two pieces", "activate tok-2\n", 11, true, "tok-2"},
        {"over-long", "activate " + QByteArray(ActivationRequest::MAX_TOKEN_LENGTH + 1, 'k') + "\n",
         0, false, ""},
        {"over-long, never ending", QByteArray(ActivationRequest::MaxLineLength(), 'k'), 0, false,
         ""},
        {"a control character", "activate tok\x01\n", 0, false, ""},
        {"another verb", "quit\n", 0, false, ""},
    };
    SingleInstance running(NAME);
    ASSERT_TRUE(running.TryAcquire());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSignalSpy activated(&running, &SingleInstance::Activated);
        QLocalSocket socket;
        socket.connectToServer(running.ServerPath());
        ASSERT_TRUE(socket.waitForConnected(PROCESS_WAIT_MS));
        socket.write(c.sent.left(c.firstPiece));
        socket.flush();
        QTest::qWait(50);  // lets a first piece arrive alone
        socket.write(c.sent.mid(c.firstPiece));
        socket.flush();
        // The answer, or the end of the connection; our own server answers
        // only while the event loop runs.
        QByteArray reply;
        const QDeadlineTimer deadline(PROCESS_WAIT_MS);
        while (!reply.endsWith('\n') && socket.state() == QLocalSocket::ConnectedState &&
               !deadline.hasExpired()) {
            QTest::qWait(10);
            reply += socket.readAll();
        }
        reply += socket.readAll();
        EXPECT_EQ(reply, c.answered ? QByteArray("ok\n") : QByteArray());
        ASSERT_EQ(activated.count(), c.answered ? 1 : 0);
        if (c.answered) {
            EXPECT_EQ(activated[0][0].toByteArray(), c.token);
        }
    }
    ExpectLaterStartWakes(running, "still-there");
}

// A copy started before tokens were handed over closes the connection on a
// request with one: asked again without, it still comes forward.
TEST_F(SingleInstanceTest, AnOlderRunningCopyIsAskedAgainWithoutTheToken) {
    SingleInstance paths(NAME);
    QLocalServer older;
    older.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(older.listen(paths.ServerPath())) << older.errorString().toStdString();
    // Its lock, held by this process.
    const int fd =
        ::open(QFile::encodeName(paths.LockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QList<QByteArray> requests;
    QObject::connect(&older, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* socket = older.nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, [&requests, socket] {
                if (!socket->canReadLine()) {
                    return;
                }
                const QByteArray line = socket->readLine();
                requests.append(line);
                if (line != "activate\n") {
                    socket->abort();
                    return;
                }
                socket->write("ok\n");
                socket->flush();
            });
        }
    });
    QProcess& later = Start(QStringLiteral("--notify"), "tok-1");
    const QDeadlineTimer deadline(PROCESS_WAIT_MS);
    while (later.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        QTest::qWait(10);
    }
    ::close(fd);
    EXPECT_EQ(later.exitCode(), 0) << "1: it took the lock, 2: nobody answered";
    EXPECT_EQ(requests, QList<QByteArray>({"activate tok-1\n", "activate\n"}));
}

TEST_F(SingleInstanceTest, NotifyWithNobodyRunningFails) {
    SingleInstance lonely(NAME);
    EXPECT_FALSE(lonely.NotifyRunning(200));
}

}  // namespace
