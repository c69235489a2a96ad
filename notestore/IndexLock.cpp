// SPDX-License-Identifier: GPL-3.0-or-later
#include "IndexLock.h"

#include <sys/stat.h>

#include <cerrno>

#include "FileError.h"
#include "MachineLocalFiles.h"
#include "StoreFiles.h"

namespace {

// The lock file is outside the data folder, so taking it no longer finds a
// folder that is gone or out of reach: that is said here, as the lock in it
// said it before.
const QString& FolderThere(const QString& folder) {
    struct stat status {};
    if (::stat(StoreFiles::Encode(folder).constData(), &status) != 0) {
        throw FileError(QStringLiteral("lock"), folder, errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        throw FileError(QStringLiteral("lock"), folder, ENOTDIR);
    }
    return folder;
}

}  // namespace

QString IndexLock::PathFor(const QString& folder) {
    return MachineLocalFiles::PathFor(folder, MachineLocalFiles::LOCK_NAME);
}

IndexLock::IndexLock(const QString& folder)
    : lock(PathFor(FolderThere(folder)), WAIT_MILLISECONDS) {}

IndexLock::~IndexLock() = default;
