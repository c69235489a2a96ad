// SPDX-License-Identifier: GPL-3.0-or-later
#include "StaleTemporaries.h"

#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <cerrno>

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
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
    int removed = 0;
    for (const QString& name : names) {
        const long pid = WriterOf(name);
        if (pid <= 0 || pid == static_cast<long>(::getpid()) || IsRunning(pid)) {
            continue;
        }
        if (::unlink(StoreFiles::Encode(folder + QLatin1Char('/') + name).constData()) == 0) {
            ++removed;
        }
    }
    return removed;
}
