// SPDX-License-Identifier: GPL-3.0-or-later
#include "RunAtTimeProgram.h"

#include <unistd.h>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

QByteArray RunAtTimeProgram::Path(const QString& program) {
    return QFile::encodeName(QFileInfo(program).absoluteFilePath());
}

QByteArray RunAtTimeProgram::Tag(const QString& program) {
    // The user is part of it: root sees every user's at jobs.
    const QByteArray key =
        QByteArray::number(static_cast<qulonglong>(::getuid())) + ':' + Path(program);
    return QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
}
