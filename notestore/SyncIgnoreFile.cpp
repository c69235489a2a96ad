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
    // Written whole under a temporary name (one a later start removes, should
    // a kill leave it), then linked in: a link never replaces a file the
    // user made meanwhile, and a kill never leaves half the rules.
    const QByteArray temporary =
        StoreFiles::Encode(QStringLiteral("%1/..stignore.%2-0.tmp").arg(folder).arg(::getpid()));
    const int fd =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    const ssize_t written = ::write(fd, CONTENTS.constData(), static_cast<size_t>(CONTENTS.size()));
    bool complete = written == CONTENTS.size() && ::fsync(fd) == 0;
    ::close(fd);
    complete = complete && ::link(temporary.constData(), path.constData()) == 0;
    ::unlink(temporary.constData());
    return complete;
}
