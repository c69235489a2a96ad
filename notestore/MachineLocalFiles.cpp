// SPDX-License-Identifier: GPL-3.0-or-later
#include "MachineLocalFiles.h"

#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <cerrno>

#include "StoreFiles.h"
#include "Xxh64.h"

const QString MachineLocalFiles::LOCK_NAME = QStringLiteral("note.info.lock");
const QString MachineLocalFiles::LAYOUT_NAME = QStringLiteral("note.info.layout");
const QString MachineLocalFiles::RENUMBER_NAME = QStringLiteral("note.info.renumber");
const QString MachineLocalFiles::DONE_NAME = QStringLiteral("note.info.renumbered");

namespace {

QString StateHome() {
    // The XDG rule: a relative value is to be ignored.
    const QString set = qEnvironmentVariable("XDG_STATE_HOME");
    if (!set.isEmpty() && QDir::isAbsolutePath(set)) {
        return set;
    }
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty() || !QDir::isAbsolutePath(home)) {
        return QString();
    }
    return home + QStringLiteral("/.local/state");
}

bool MakeFolder(const QString& path) {
    // Almost always there already: one look instead of a call for each level.
    if (StoreFiles::IsFolder(path)) {
        return true;
    }
    // Made one level at a time with mode 0700: these files say which notes
    // a user keeps, and the state home may not exist yet on a new account.
    QString made;
    for (const QString& part : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        made += QLatin1Char('/') + part;
        if (::mkdir(StoreFiles::Encode(made).constData(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return QFileInfo(path).isDir();
}

// The folder's name with every character but A-Z, a-z, 0-9, '.', '_' and
// '-' made '_', a pair of surrogates being one character. A name holding
// half a pair (cut after 40) is kept as it is: the expression this stands
// for matched nothing in such a name, and each data folder's state folder
// keeps the name it was given. Without an expression, no start pays for
// making one.
QString SafeName(const QString& name) {
    QString safe;
    safe.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name[i];
        if (c.isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            safe += QLatin1Char('_');
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            return name;
        }
        const char16_t u = c.unicode();
        const bool kept = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') ||
                          (u >= u'0' && u <= u'9') || u == u'.' || u == u'_' || u == u'-';
        safe += kept ? c : QLatin1Char('_');
    }
    return safe;
}

}  // namespace

QString MachineLocalFiles::FolderFor(const QString& dataFolder) {
    const QString stateHome = StateHome();
    if (stateHome.isEmpty()) {
        return QString();
    }
    QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    if (canonical.isEmpty()) {
        canonical = QDir::cleanPath(QFileInfo(dataFolder).absoluteFilePath());
    }
    const QByteArray bytes = canonical.toUtf8();
    Xxh64 hash;
    hash.Add(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // The folder's own name first, for a person who looks; the digest makes
    // it the one folder's.
    const QString name = SafeName(QFileInfo(canonical).fileName().left(40));
    const QString folder =
        QStringLiteral("%1/padwick/folders/%2-%3")
            .arg(stateHome, name,
                 QStringLiteral("%1").arg(hash.Digest(), 16, 16, QLatin1Char('0')));
    return MakeFolder(folder) ? folder : QString();
}

QString MachineLocalFiles::PathFor(const QString& dataFolder, const QString& name) {
    const QString folder = FolderFor(dataFolder);
    return folder.isEmpty() ? LegacyPathFor(dataFolder, name) : folder + QLatin1Char('/') + name;
}

QString MachineLocalFiles::LegacyPathFor(const QString& dataFolder, const QString& name) {
    return dataFolder + QStringLiteral("/.") + name;
}

void MachineLocalFiles::RemoveLegacyFiles(const QString& dataFolder) {
    if (FolderFor(dataFolder).isEmpty()) {
        return;
    }
    for (const QString& name : {LOCK_NAME, LAYOUT_NAME}) {
        ::unlink(StoreFiles::Encode(LegacyPathFor(dataFolder, name)).constData());
    }
}
