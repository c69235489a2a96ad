// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderWatch.h"

#include <QFileInfo>

FolderWatch::FolderWatch(QObject* parent) : QObject(parent) {
    quiet.setSingleShot(true);
    quiet.setInterval(QUIET_MILLISECONDS);
    connect(&quiet, &QTimer::timeout, this, &FolderWatch::Changed);
    // Every change starts the quiet time again.
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        quiet.start();
        // A folder removed and made again is a new one to the kernel.
        if (!watcher.directories().contains(folder) && QFileInfo(folder).isDir()) {
            watcher.addPath(folder);
        }
    });
}

void FolderWatch::Watch(const QString& newFolder) {
    if (!watcher.directories().isEmpty()) {
        watcher.removePaths(watcher.directories());
    }
    folder = newFolder;
    if (QFileInfo(folder).isDir()) {
        watcher.addPath(folder);
    }
}
