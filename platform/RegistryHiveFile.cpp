// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegistryHiveFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "FileError.h"
#include "FileLock.h"

namespace {

// Writers hold the lock for a few milliseconds, and the kernel drops the lock
// of a program that died. The wait only bounds a pathological case (a holder
// stopped in a debugger), after which the write fails like any other.
constexpr int LOCK_TIMEOUT_MS = 5000;

// Settings failures are silent for the user, but never unrecorded.
bool Unsaved(const QString& path, const QString& why) {
    std::fprintf(stderr, "Settings not saved to %s: %s\n", qPrintable(path), qPrintable(why));
    return false;
}

}  // namespace

RegistryHiveFile::RegistryHiveFile(Registry::Root root) : root(root) {}

RegistryHiveFile::~RegistryHiveFile() = default;

QString RegistryHiveFile::FolderPath() {
    // Follows $XDG_CONFIG_HOME, falling back to ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/padwick");
}

QString RegistryHiveFile::FilePath() const {
    return FolderPath() + u'/' + Registry::RootName(root) + QStringLiteral(".reg");
}

RegistryHive RegistryHiveFile::Read() const {
    RegistryHive hive(Registry::RootName(root));
    QString why;
    // Said once a run: the settings are read at every turn.
    static bool told = false;
    if (Load(&hive, &why) == FileState::UNREADABLE && !std::exchange(told, true)) {
        std::fprintf(stderr, "Settings not read from %s: %s; the defaults are used\n",
                     qPrintable(FilePath()),
                     qPrintable(why.isEmpty() ? QStringLiteral("the file cannot be read") : why));
    }
    return hive;
}

RegistryHiveFile::FileState RegistryHiveFile::Load(RegistryHive* hive, QString* why) const {
    // Opened without waiting: a named pipe in the hive's place would hold
    // the open until some writer came, and the program with it.
    const int fd = ::open(QFile::encodeName(FilePath()).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return FileState::MISSING;
        }
        if (why) {
            *why = QString::fromLocal8Bit(std::strerror(error));
        }
        return FileState::UNREADABLE;
    }
    struct stat status {};
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        if (why) {
            *why = QStringLiteral("it is not a regular file");
        }
        return FileState::UNREADABLE;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return FileState::UNREADABLE;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return FileState::UNREADABLE;
    }
    return hive->Parse(text) ? FileState::PARSED : FileState::DAMAGED;
}

bool RegistryHiveFile::SetAside() const {
    const QString stem =
        FilePath() + QStringLiteral(".damaged-") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString target = attempt == 0 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        // QFile::rename never replaces an existing file; an earlier damaged copy stays.
        if (!QFile::exists(target)) {
            return QFile::rename(FilePath(), target);
        }
    }
    return false;
}

void RegistryHiveFile::RemoveLeftoverTemporaries() const {
    // QSaveFile links its file under "<hive>.XXXXXX" just before the rename
    // over the hive; a writer killed between the two leaves it. Every writer
    // holds the lock, so under it any such file is a leftover. Matched by
    // hand, not by QDir's name filter and an expression: every write of a
    // setting looks, one at each start among them.
    const QString name = FilePath().mid(FolderPath().size() + 1);
    const auto isSuffix = [](QStringView suffix) {
        return suffix.size() == 7 && suffix[0] == u'.' &&
               std::all_of(suffix.begin() + 1, suffix.end(), [](QChar c) {
                   const char16_t u = c.unicode();
                   return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                          (u >= u'0' && u <= u'9');
               });
    };
    QDir folder(FolderPath());
    QDirIterator entries(FolderPath(), QDir::Files);
    while (entries.hasNext()) {
        entries.next();
        const QString candidate = entries.fileName();
        if (candidate.startsWith(name) && isSuffix(QStringView(candidate).mid(name.size()))) {
            folder.remove(candidate);
        }
    }
}

bool RegistryHiveFile::Update(const std::function<bool(RegistryHive&)>& change) {
    if (!QDir().mkpath(FolderPath())) {
        return Unsaved(FilePath(), QStringLiteral("the folder cannot be made"));
    }
    std::unique_ptr<FileLock> lock;
    try {
        lock = std::make_unique<FileLock>(FilePath() + QStringLiteral(".lock"), LOCK_TIMEOUT_MS);
    } catch (const FileError& error) {
        return Unsaved(FilePath(), error.Message());
    }
    RemoveLeftoverTemporaries();
    RegistryHive hive(Registry::RootName(root));
    QString why;
    switch (Load(&hive, &why)) {
        case FileState::UNREADABLE:
            // Writing now would replace values that could not be read.
            return Unsaved(FilePath(),
                           why.isEmpty() ? QStringLiteral("the file cannot be read") : why);
        case FileState::DAMAGED:
            if (!SetAside()) {
                return Unsaved(FilePath(), QStringLiteral("the damaged file cannot be set aside"));
            }
            break;
        case FileState::MISSING:
        case FileState::PARSED:
            break;
    }
    if (!change(hive)) {
        return true;
    }
    // QSaveFile writes a temporary file beside the hive and renames it over the
    // hive on commit, so readers never see a partly written file.
    QSaveFile file(FilePath());
    if (!file.open(QIODevice::WriteOnly)) {
        return Unsaved(FilePath(), file.errorString());
    }
    // Qt's commit misses a failed write of the last buffered bytes (a full
    // disk) and would rename an empty file over the hive: flushed and
    // checked first, the hive stays as it was.
    const QByteArray text = hive.Serialize();
    if (file.write(text) != text.size() || !file.flush() || !file.commit()) {
        return Unsaved(FilePath(), file.errorString());
    }
    return true;
}
