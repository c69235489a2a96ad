// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point for the single-instance tests. The test program starts
// copies of itself as the other processes:
//   --hold NAME    takes the lock, prints "acquired" (or "refused"), then
//                  prints "activated" and the token handed over, if any,
//                  each time a later start wakes it;
//   --notify NAME [MS]
//                  a later start, handing over XDG_ACTIVATION_TOKEN as it
//                  is, waiting MS milliseconds at most (10000): exits 0 when
//                  the lock was refused and the running copy answered, 1
//                  when it got the lock, 2 when the running copy did not
//                  answer;
//   --notify-old NAME
//                  the same as a later start of an earlier build did it,
//                  through QLocalSocket.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ActivationRequest.h"
#include "SingleInstance.h"

namespace {

int Hold(const QString& name) {
    SingleInstance instance(name);
    if (!instance.TryAcquire()) {
        std::printf("refused\n");
        return 1;
    }
    QObject::connect(&instance, &SingleInstance::Activated, [](const QByteArray& token) {
        if (token.isEmpty()) {
            std::printf("activated\n");
        } else {
            std::printf("activated %s\n", token.constData());
        }
        std::fflush(stdout);
    });
    std::printf("acquired\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

int Notify(const QString& name, int timeoutMs) {
    SingleInstance instance(name);
    if (instance.TryAcquire()) {
        return 1;
    }
    return instance.NotifyRunning(timeoutMs, qgetenv("XDG_ACTIVATION_TOKEN")) ? 0 : 2;
}

// A later start of the build before the plain sockets, as it was: through
// QLocalSocket, with a token, asked again without when refused.
enum class OldDelivery { Answered, Refused, Unanswered };

OldDelivery OldSend(const QString& path, const QByteArray& request,
                    const QDeadlineTimer& deadline) {
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(path);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        socket.abort();
        if (deadline.hasExpired()) {
            return OldDelivery::Unanswered;
        }
        const qint64 remaining = deadline.remainingTime();
        QThread::msleep(
            static_cast<unsigned long>(remaining < 0 ? 50 : qMin<qint64>(50, remaining)));
    }
    socket.write(request);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return OldDelivery::Unanswered;
    }
    QByteArray reply;
    while (!reply.endsWith('\n')) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            return socket.state() == QLocalSocket::UnconnectedState && !deadline.hasExpired()
                       ? OldDelivery::Refused
                       : OldDelivery::Unanswered;
        }
        reply += socket.readAll();
    }
    return reply == "ok\n" ? OldDelivery::Answered : OldDelivery::Refused;
}

int NotifyOld(const QString& name) {
    SingleInstance instance(name);
    if (instance.TryAcquire()) {
        return 1;
    }
    const QDeadlineTimer deadline(10000);
    const QByteArray token = qgetenv("XDG_ACTIVATION_TOKEN");
    OldDelivery delivery =
        OldSend(instance.ServerPath(), ActivationRequest::Encode(token), deadline);
    if (delivery == OldDelivery::Refused && ActivationRequest::IsToken(token)) {
        delivery = OldSend(instance.ServerPath(), ActivationRequest::Encode({}), deadline);
    }
    return delivery == OldDelivery::Answered ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        return Hold(QString::fromLocal8Bit(argv[2]));
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "--notify") == 0) {
        QCoreApplication app(argc, argv);
        return Notify(QString::fromLocal8Bit(argv[2]), argc == 4 ? std::atoi(argv[3]) : 10000);
    }
    if (argc == 3 && std::strcmp(argv[1], "--notify-old") == 0) {
        QCoreApplication app(argc, argv);
        return NotifyOld(QString::fromLocal8Bit(argv[2]));
    }
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // The running copy under test mostly lives in this process: one that
    // waited on a connection would hang the test where it stands. SIGALRM
    // ends the program instead, after the "[ RUN ]" line naming the test.
    class Watchdog : public ::testing::EmptyTestEventListener {
        void OnTestStart(const ::testing::TestInfo&) override { ::alarm(120); }
        void OnTestEnd(const ::testing::TestInfo&) override { ::alarm(0); }
    };
    ::testing::UnitTest::GetInstance()->listeners().Append(new Watchdog);
    return RUN_ALL_TESTS();
}
