// SPDX-License-Identifier: GPL-3.0-or-later
#include "SyncIgnoreFile.h"

#include <fcntl.h>
#include <unistd.h>

#include "StoreFiles.h"

const QString SyncIgnoreFile::FILE_NAME = QStringLiteral("/.stignore");

// "(?d)": Syncthing may delete these when they are all that keeps a folder
// from being removed.
const QByteArray SyncIgnoreFile::CONTENTS = QByteArrayLiteral(
    "// Written by Padwick: files that belong to the machine that writes them.\n"
    "// A save in progress.\n"
    "(?d).*.tmp\n"
    "// The page a renumbering is moving.\n"
    "(?d)notetemp.dat\n");

bool SyncIgnoreFile::WriteIfMissing(const QString& folder) {
    const QByteArray path = StoreFiles::Encode(folder + FILE_NAME);
    // O_EXCL: a file the user made meanwhile is theirs.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const ssize_t written = ::write(fd, CONTENTS.constData(), static_cast<size_t>(CONTENTS.size()));
    const bool complete = written == CONTENTS.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!complete) {
        // Half a rule file would ignore the wrong things.
        ::unlink(path.constData());
    }
    return complete;
}
