// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "FileLock.h"

// An exclusive advisory lock (flock) on a small lock file of the data
// folder, held while a program reads the index again and replaces it. The
// lock file is this machine's own (see MachineLocalFiles): flock does not
// reach another machine, and a synchroniser must not copy it. The index
// itself cannot carry the lock: it is replaced by a rename, and a lock on
// the old file would not stop a writer of the new one.
class IndexLock {
public:
    // The lock file of the data folder `folder`.
    static QString PathFor(const QString& folder);
    // How long to wait for the other program before giving up.
    static constexpr int WAIT_MILLISECONDS = 5000;

    // Waits for the lock; throws FileError when it cannot be had.
    explicit IndexLock(const QString& folder);
    virtual ~IndexLock();
    IndexLock(const IndexLock&) = delete;
    IndexLock& operator=(const IndexLock&) = delete;

private:
    FileLock lock;
};
