// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry point for the single-instance tests. The test program starts
// copies of itself as the other processes:
//   --hold NAME    takes the lock, prints "acquired" (or "refused"), then
//                  prints "activated" and the token handed over, if any,
//                  each time a later start wakes it;
//   --notify NAME  a later start, handing over XDG_ACTIVATION_TOKEN as it
//                  is: exits 0 when the lock was refused and the running
//                  copy answered, 1 when it got the lock, 2 when the running
//                  copy did not answer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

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

int Notify(const QString& name) {
    SingleInstance instance(name);
    if (instance.TryAcquire()) {
        return 1;
    }
    return instance.NotifyRunning(10000, qgetenv("XDG_ACTIVATION_TOKEN")) ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        return Hold(QString::fromLocal8Bit(argv[2]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--notify") == 0) {
        QCoreApplication app(argc, argv);
        return Notify(QString::fromLocal8Bit(argv[2]));
    }
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
