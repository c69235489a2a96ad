// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// Tells when the files of a folder changed, once it has been quiet for a
// moment: a synchroniser brings another machine's changes file by file
// (each written under another name, then renamed into place), and the
// files are best looked at together. The programs' own writes are told
// too; what is looked at must find them unchanged cheaply.
class FolderWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int QUIET_MILLISECONDS = 1500;

    explicit FolderWatch(QObject* parent = nullptr);

    // Watches `folder` instead of the one watched before; nothing when it
    // does not exist (yet), until the next call.
    void Watch(const QString& folder);
    const QString& Folder() const { return folder; }

signals:
    void Changed();

private:
    QFileSystemWatcher watcher;
    QTimer quiet;
    QString folder;
};
