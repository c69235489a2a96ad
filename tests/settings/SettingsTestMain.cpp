// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <cstring>

#include <cstdio>

#include "FileLock.h"
#include "SettingsStore.h"

namespace {

// The writer side of the test with two programs writing at once: waits for
// the file `go`, then writes `rounds` values of "note" or "pgnopos", reading
// each back. The exit code counts the values that did not survive.
int WriteRepeatedly(const char* name, int rounds, const QString& go) {
    for (int wait = 0; !QFile::exists(go) && wait < 10000; ++wait) {
        QThread::msleep(1);
    }
    const bool note = std::strcmp(name, "note") == 0;
    int lost = 0;
    for (int round = 0; round < rounds; ++round) {
        const int value = 1 + round % 4;
        SettingsStore store;
        note ? store.WriteNote(value) : store.WritePageNumberPos(value);
        if ((note ? store.ReadNote() : store.ReadPageNumberPos()) != value) {
            ++lost;
        }
    }
    return std::min(lost, 100);
}

}  // namespace

// The store asks the application object for the program's own path.
int main(int argc, char** argv) {
    // Holds the lock on a hive until killed, as a program that died while
    // writing would have.
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0) {
        FileLock lock(QString::fromLocal8Bit(argv[2]), 1000);
        std::printf("held\n");
        std::fflush(stdout);
        for (;;) {
            QThread::sleep(60);
        }
    }
    if (argc == 5 && std::strcmp(argv[1], "--write-setting") == 0) {
        QCoreApplication app(argc, argv);
        return WriteRepeatedly(argv[2], std::atoi(argv[3]), QString::fromLocal8Bit(argv[4]));
    }
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
