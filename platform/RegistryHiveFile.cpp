#include "RegistryHiveFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// Writers hold the lock for a few milliseconds; a lock left by a program that
// died is taken over by QLockFile. The wait only bounds a pathological case,
// after which the write is dropped like any other failed registry write.
constexpr int LOCK_TIMEOUT_MS = 5000;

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
    Load(&hive);
    return hive;
}

RegistryHiveFile::FileState RegistryHiveFile::Load(RegistryHive* hive) const {
    QFile file(FilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return file.exists() ? FileState::UNREADABLE : FileState::MISSING;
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

bool RegistryHiveFile::Update(const std::function<bool(RegistryHive&)>& change) {
    if (!QDir().mkpath(FolderPath())) {
        return false;
    }
    QLockFile lock(FilePath() + QStringLiteral(".lock"));
    if (!lock.tryLock(LOCK_TIMEOUT_MS)) {
        return false;
    }
    RegistryHive hive(Registry::RootName(root));
    switch (Load(&hive)) {
        case FileState::UNREADABLE:
            // Writing now would replace values that could not be read.
            return false;
        case FileState::DAMAGED:
            if (!SetAside()) {
                return false;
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
        return false;
    }
    file.write(hive.Serialize());
    return file.commit();
}
