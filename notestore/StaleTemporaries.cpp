// SPDX-License-Identifier: GPL-3.0-or-later
#include "StaleTemporaries.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>

#include "StoreFiles.h"

namespace {

bool IsRunning(long pid) {
    // EPERM: the process exists but belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

long StaleTemporaries::WriterOf(const QString& name) {
    static const QRegularExpression pattern(
        QStringLiteral("^\\.(?:note\\.info|note\\.ids|\\.note\\.info\\.(?:layout|renumber)|"
                       "notefile\\d+\\.dat|notetemp\\.dat|\\.stignore|"
                       "(?:note\\.info|notefile\\d+\\.dat)\\.(?:damaged|kept)-[^/]*)"
                       "\\.(\\d{1,9})-\\d{1,10}\\.tmp$"));
    const QRegularExpressionMatch match = pattern.match(name);
    if (!match.hasMatch()) {
        return 0;
    }
    return match.captured(1).toLong();
}

int StaleTemporaries::RemoveIn(const QString& folder) {
    // Read with the system's own calls, each name looked at only when it
    // could be a temporary at all: the folder holds a page file for every
    // note and is listed at every read of the index.
    DIR* listing = ::opendir(StoreFiles::Encode(folder).constData());
    if (listing == nullptr) {
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::size_t length = std::strlen(entry->d_name);
        if (length < 5 || entry->d_name[0] != '.' ||
            std::memcmp(entry->d_name + length - 4, ".tmp", 4) != 0) {
            continue;
        }
        const QString name = QFile::decodeName(entry->d_name);
        const long pid = WriterOf(name);
        if (pid <= 0 || pid == static_cast<long>(::getpid()) || IsRunning(pid)) {
            continue;
        }
        // Files only, as a link to one counts: a folder or a pipe so named is
        // not a temporary this program left.
        const QByteArray path = StoreFiles::Encode(folder + QLatin1Char('/') + name);
        struct stat status {};
        if (::stat(path.constData(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        if (::unlink(path.constData()) == 0) {
            ++removed;
        }
    }
    ::closedir(listing);
    return removed;
}
