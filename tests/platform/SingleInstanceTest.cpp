// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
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
    QProcess& Start(const QString& role, const QByteArray& token = QByteArray(),
                    const QStringList& more = {}) {
        processes.push_back(std::make_unique<QProcess>());
        QProcess& process = *processes.back();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_ACTIVATION_TOKEN"));
        if (!token.isNull()) {
            environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromLatin1(token));
        }
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), QStringList{role, NAME} + more);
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
    // `role`: --notify, or --notify-old for one of the build before.
    QByteArray ExpectLaterStartWakes(SingleInstance& running, const QByteArray& token = {},
                                     const QString& role = QStringLiteral("--notify")) {
        QSignalSpy activated(&running, &SingleInstance::Activated);
        QProcess& later = Start(role, token);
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
        {"the longest", "activate " + QByteArray(ActivationRequest::MAX_TOKEN_LENGTH, 'k') + "\n",
         0, true, QByteArray(ActivationRequest::MAX_TOKEN_LENGTH, 'k')},
        {"the longest, in two pieces",
         "activate " + QByteArray(ActivationRequest::MAX_TOKEN_LENGTH, 'k') + "\n", 500, true,
         QByteArray(ActivationRequest::MAX_TOKEN_LENGTH, 'k')},
        {"over-long", "activate " + QByteArray(ActivationRequest::MAX_TOKEN_LENGTH + 1, 'k') + "\n",
         0, false, ""},
        {"over-long, in two pieces",
         "activate " + QByteArray(ActivationRequest::MAX_TOKEN_LENGTH + 1, 'k') + "\n", 500, false,
         ""},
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

// A running copy of a build before tokens (QLocalServer, as those builds
// listened) answers the bare request and closes the connection on one with
// a token: a later start with a token asks again without it, and one
// without asks once.
TEST_F(SingleInstanceTest, AnOlderRunningCopyIsReachedWithOrWithoutAToken) {
    struct Case {
        QByteArray token;
        QList<QByteArray> requests;
    };
    const Case cases[] = {
        {"tok-1", {"activate tok-1\n", "activate\n"}},
        {QByteArray(), {"activate\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token.isNull() ? "no token" : c.token.constData());
        SingleInstance paths(NAME);
        QLocalServer older;
        older.setSocketOptions(QLocalServer::UserAccessOption);
        ASSERT_TRUE(older.listen(paths.ServerPath())) << older.errorString().toStdString();
        // Its lock, held by this process.
        const int fd = ::open(QFile::encodeName(paths.LockPath()).constData(),
                              O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        QList<QByteArray> requests;
        QObject::connect(&older, &QLocalServer::newConnection, [&] {
            while (QLocalSocket* socket = older.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket,
                                 &QObject::deleteLater);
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
        QProcess& later = Start(QStringLiteral("--notify"), c.token);
        const QDeadlineTimer deadline(PROCESS_WAIT_MS);
        while (later.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            QTest::qWait(10);
        }
        ::close(fd);
        EXPECT_EQ(later.exitCode(), 0) << "1: it took the lock, 2: nobody answered";
        EXPECT_EQ(requests, c.requests);
    }
}

TEST_F(SingleInstanceTest, NotifyWithNobodyRunningFails) {
    SingleInstance lonely(NAME);
    EXPECT_FALSE(lonely.NotifyRunning(200));
}

// A plain connection of the test's own to the socket at `path`,
// non-blocking; -1 when nobody listens there.
int ConnectRaw(const QString& path) {
    const QByteArray local = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(local.size()) >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, local.constData(), static_cast<std::size_t>(local.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket listening at `path`, made by the test (as a copy of another build
// might); -1 on failure.
int ListenRaw(const QString& path) {
    const QByteArray local = QFile::encodeName(path);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, local.constData(), static_cast<std::size_t>(local.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

struct Exchange {
    QByteArray reply;
    bool closed = false;  // by the other side
    qsizetype sent = 0;
};

// Sends `data` on `fd` (as much as the other side takes before it closes),
// then reads until a whole line or the end, with this process's event loop
// running all the while: our own server answers only then.
Exchange Talk(int fd, const QByteArray& data) {
    Exchange exchange;
    const QDeadlineTimer deadline(PROCESS_WAIT_MS);
    while (exchange.sent < data.size() && !deadline.hasExpired()) {
        const ssize_t result =
            ::send(fd, data.constData() + exchange.sent,
                   static_cast<std::size_t>(data.size() - exchange.sent), MSG_NOSIGNAL);
        if (result > 0) {
            exchange.sent += result;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            QTest::qWait(5);
        } else if (errno != EINTR) {
            exchange.closed = true;  // EPIPE, ECONNRESET
            return exchange;
        }
    }
    while (!exchange.reply.endsWith('\n') && !deadline.hasExpired()) {
        char buffer[256];
        const ssize_t result = ::recv(fd, buffer, sizeof buffer, 0);
        if (result > 0) {
            exchange.reply.append(buffer, result);
        } else if (result == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            exchange.closed = true;
            break;
        } else {
            QTest::qWait(5);
        }
    }
    return exchange;
}

// One that connects and says nothing, or half a request, and stays, holds up
// no later start: the running copy waits on nobody, and more of them than it
// keeps open cost it only the oldest.
TEST_F(SingleInstanceTest, ASilentConnectionHoldsUpNoLaterStart) {
    // The running copy in a process of its own, so that one that waited on
    // a connection would fail the later starts below rather than hang here.
    QProcess& holder = StartHolder();
    const SingleInstance paths(NAME);  // named through its descriptor of the folder
    const QString path = paths.ServerPath();
    std::vector<int> silent;
    const int half = ConnectRaw(path);
    ASSERT_GE(half, 0);
    ASSERT_EQ(::send(half, "activ", 5, MSG_NOSIGNAL), 5);
    silent.push_back(half);
    for (int i = 0; i < 200; ++i) {
        const int fd = ConnectRaw(path);
        ASSERT_GE(fd, 0) << i;
        silent.push_back(fd);
    }
    for (const QByteArray& token : {QByteArray(), QByteArray("tok-after-the-silent-ones")}) {
        QProcess& later = Start(QStringLiteral("--notify"), token, {QStringLiteral("5000")});
        ASSERT_TRUE(later.waitForFinished(PROCESS_WAIT_MS));
        EXPECT_EQ(later.exitCode(), 0) << "1: it took the lock, 2: nobody answered";
        EXPECT_TRUE(WaitForLine(holder, token.isEmpty() ? "activated" : "activated " + token));
    }
    // And from here, with all of them still connected.
    const int fd = ConnectRaw(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Talk(fd, "activate\n").reply, "ok\n");
    EXPECT_TRUE(WaitForLine(holder, "activated"));
    ::close(fd);
    for (const int each : silent) {
        ::close(each);
    }
}

// More than a request line holds is not read on: the connection ends
// without an answer, long before all of it could be sent.
TEST_F(SingleInstanceTest, ALineOverTheLimitIsRefused) {
    SingleInstance running(NAME);
    ASSERT_TRUE(running.TryAcquire());
    QSignalSpy activated(&running, &SingleInstance::Activated);
    const QByteArray floods[] = {
        "activate " + QByteArray(ActivationRequest::MAX_TOKEN_LENGTH + 1, 'k') + "\n",
        QByteArray(ActivationRequest::MaxLineLength() + 1, 'k') + "\n",
        "activate " + QByteArray(8 << 20, 'k'),
    };
    for (const QByteArray& flood : floods) {
        SCOPED_TRACE(flood.size());
        const int fd = ConnectRaw(running.ServerPath());
        ASSERT_GE(fd, 0);
        const Exchange exchange = Talk(fd, flood);
        ::close(fd);
        EXPECT_TRUE(exchange.closed);
        EXPECT_EQ(exchange.reply, QByteArray());
        if (flood.size() > (1 << 20)) {
            EXPECT_LT(exchange.sent, flood.size()) << "it read on";
        }
    }
    EXPECT_EQ(activated.count(), 0);
    ExpectLaterStartWakes(running, "still-there");
}

// The socket is the user's alone (as with QLocalServer::UserAccessOption),
// whatever the umask; nothing else is left in the folder; no descriptor of
// the channel is handed to a program started from here.
TEST_F(SingleInstanceTest, TheSocketIsTheUsersAloneAndNotInherited) {
    const mode_t umask = ::umask(0);
    SingleInstance running(NAME);
    const bool acquired = running.TryAcquire();
    ::umask(umask);
    ASSERT_TRUE(acquired);
    struct stat info = {};
    ASSERT_EQ(::lstat(QFile::encodeName(running.ServerPath()).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u) << std::oct << (info.st_mode & 07777);
    EXPECT_EQ(info.st_uid, ::getuid());
    QStringList entries =
        QDir(runtime.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System);
    entries.sort();
    QStringList expected = {QFileInfo(running.LockPath()).fileName(),
                            QStringLiteral("%1-%2").arg(NAME).arg(::getuid())};
    expected.sort();
    EXPECT_EQ(entries.join(u' ').toStdString(), expected.join(u' ').toStdString());

    const int peer = ConnectRaw(running.ServerPath());
    ASSERT_GE(peer, 0);
    QTest::qWait(20);  // accepted
    int sockets = 0;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::System);
    for (const QString& name : fds) {
        char target[64] = {};
        const QByteArray link = "/proc/self/fd/" + name.toLatin1();
        if (::readlink(link.constData(), target, sizeof target - 1) <= 0 ||
            std::strncmp(target, "socket:", 7) != 0) {
            continue;
        }
        const int fd = name.toInt();
        ++sockets;
        EXPECT_TRUE(::fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd << " " << target;
    }
    EXPECT_GE(sockets, 3) << "the listening socket, the test's end and the accepted one";
    ::close(peer);
}

// A later start of the build before these sockets (QLocalSocket), with a
// token and with the bare request of the one before that, wakes this copy.
TEST_F(SingleInstanceTest, AnOlderLaterStartWakesThisCopy) {
    SingleInstance running(NAME);
    ASSERT_TRUE(running.TryAcquire());
    EXPECT_EQ(ExpectLaterStartWakes(running, {}, QStringLiteral("--notify-old")), "");
    EXPECT_EQ(ExpectLaterStartWakes(running, "tok-old", QStringLiteral("--notify-old")), "tok-old");
    // The bare request as such, on a plain connection.
    QSignalSpy activated(&running, &SingleInstance::Activated);
    const int fd = ConnectRaw(running.ServerPath());
    ASSERT_GE(fd, 0);
    EXPECT_EQ(Talk(fd, "activate\n").reply, "ok\n");
    ::close(fd);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toByteArray(), "");
}

// A later start gives up at its deadline: when the running copy never
// listens, and when it takes the request but never answers.
TEST_F(SingleInstanceTest, ALaterStartGivesUpAtItsDeadline) {
    SingleInstance paths(NAME);
    const int lock =
        ::open(QFile::encodeName(paths.LockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    for (const bool listening : {false, true}) {
        SCOPED_TRACE(listening ? "listening, never answering" : "not listening");
        const int mute = listening ? ListenRaw(paths.ServerPath()) : -1;
        if (listening) {
            ASSERT_GE(mute, 0);
        }
        QElapsedTimer timer;
        timer.start();
        QProcess& later = Start(QStringLiteral("--notify"), {}, {QStringLiteral("400")});
        ASSERT_TRUE(later.waitForFinished(PROCESS_WAIT_MS)) << "no deadline";
        EXPECT_EQ(later.exitCode(), 2);
        EXPECT_GE(timer.elapsed(), 400);
        if (mute >= 0) {
            ::close(mute);
            ::unlink(QFile::encodeName(paths.ServerPath()).constData());
        }
    }
    ::close(lock);
}

// A copy that holds the lock but does not listen yet (it is starting) is
// tried again until it does.
TEST_F(SingleInstanceTest, ALaterStartWaitsForTheRunningCopyToListen) {
    SingleInstance paths(NAME);
    const int lock =
        ::open(QFile::encodeName(paths.LockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0);
    QProcess& later = Start(QStringLiteral("--notify"));
    QTest::qWait(300);
    EXPECT_EQ(later.state(), QProcess::Running) << "it gave up early";
    const int server = ListenRaw(paths.ServerPath());
    ASSERT_GE(server, 0);
    QByteArray request;
    const QDeadlineTimer deadline(PROCESS_WAIT_MS);
    int peer = -1;
    while (peer < 0 && !deadline.hasExpired()) {
        peer = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
        QTest::qWait(5);
    }
    ASSERT_GE(peer, 0);
    char buffer[64];
    while (!request.endsWith('\n')) {
        const ssize_t result = ::recv(peer, buffer, sizeof buffer, 0);
        ASSERT_GT(result, 0);
        request.append(buffer, result);
    }
    EXPECT_EQ(request, "activate\n");
    ASSERT_EQ(::send(peer, "ok\n", 3, MSG_NOSIGNAL), 3);
    ASSERT_TRUE(later.waitForFinished(PROCESS_WAIT_MS));
    EXPECT_EQ(later.exitCode(), 0);
    ::close(peer);
    ::close(server);
    ::close(lock);
}

// Many later starts at once are each answered.
TEST_F(SingleInstanceTest, ManyLaterStartsAtOnceAreAllAnswered) {
    SingleInstance running(NAME);
    ASSERT_TRUE(running.TryAcquire());
    QSignalSpy activated(&running, &SingleInstance::Activated);
    const int count = 12;
    std::vector<QProcess*> later;
    for (int i = 0; i < count; ++i) {
        later.push_back(&Start(QStringLiteral("--notify"), "tok-" + QByteArray::number(i)));
    }
    // And as many plain connections from here, all open before any is read.
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        fds.push_back(ConnectRaw(running.ServerPath()));
        ASSERT_GE(fds.back(), 0);
        ASSERT_EQ(::send(fds.back(), "activate\n", 9, MSG_NOSIGNAL), 9);
    }
    const QDeadlineTimer deadline(PROCESS_WAIT_MS);
    auto running_ = [&] {
        return std::any_of(later.begin(), later.end(),
                           [](QProcess* p) { return p->state() != QProcess::NotRunning; });
    };
    while ((running_() || activated.count() < 2 * count) && !deadline.hasExpired()) {
        QTest::qWait(10);
    }
    for (QProcess* each : later) {
        EXPECT_EQ(each->exitCode(), 0);
    }
    for (const int fd : fds) {
        EXPECT_EQ(Talk(fd, {}).reply, "ok\n");
        ::close(fd);
    }
    EXPECT_EQ(activated.count(), 2 * count);
}

// One that sends its request and leaves at once is still acted on, and the
// answer it does not wait for raises no SIGPIPE here (which would end this
// test program).
TEST_F(SingleInstanceTest, ARequestWhoseSenderLeftIsActedOnWithoutSigpipe) {
    // QProcess ignores SIGPIPE in the whole process once it has started one:
    // the default, ending the program, for this test.
    struct sigaction saved = {};
    struct sigaction fatal = {};
    fatal.sa_handler = SIG_DFL;
    ASSERT_EQ(::sigaction(SIGPIPE, &fatal, &saved), 0);
    SingleInstance running(NAME);
    ASSERT_TRUE(running.TryAcquire());
    QSignalSpy activated(&running, &SingleInstance::Activated);
    for (int i = 0; i < 3; ++i) {
        const int fd = ConnectRaw(running.ServerPath());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::send(fd, "activate gone\n", 14, MSG_NOSIGNAL), 14);
        ::close(fd);
    }
    const QDeadlineTimer deadline(PROCESS_WAIT_MS);
    while (activated.count() < 3 && !deadline.hasExpired()) {
        QTest::qWait(10);
    }
    EXPECT_EQ(activated.count(), 3);
    ::sigaction(SIGPIPE, &saved, nullptr);
    ExpectLaterStartWakes(running, "still-there");
}

}  // namespace
