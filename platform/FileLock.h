// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// An exclusive advisory lock (flock) on a small lock file, held for the
// object's life. The kernel releases it when the holder dies, however it
// dies, so a lock file left behind by a killed program is no lock: it
// neither delays the next program nor needs to be cleaned up.
class FileLock {
public:
    // Waits up to `waitMilliseconds` for the lock on `path` (created when
    // missing); throws FileError when it cannot be had.
    FileLock(const QString& path, int waitMilliseconds);
    virtual ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd = -1;
};
