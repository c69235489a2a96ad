// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <chrono>
#include <thread>

#include "FileError.h"

// Opens or creates the file, then retries a non-blocking flock every 10 ms until it succeeds or
// the deadline passes; the destructor unlocks and closes.
FileLock::FileLock(const QString& path, int waitMilliseconds) {
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        throw FileError(QStringLiteral("lock"), path, errno);
    }
    // Polling instead of a blocking flock: a stuck holder must not hang the
    // program, only fail this write.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved before the clock and close calls can change errno.
        const int error = errno;
        // The lock is tried before the deadline is checked, so a wait of 0 still makes one
        // attempt.
        if ((error != EWOULDBLOCK && error != EINTR) ||
            std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            // The destructor does not run when a constructor throws, so the descriptor is closed
            // here.
            fd = -1;
            throw FileError(QStringLiteral("lock"), path, error);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

FileLock::~FileLock() {
    if (fd >= 0) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }
}
