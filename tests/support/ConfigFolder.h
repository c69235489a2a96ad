// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>

// Points $XDG_CONFIG_HOME at a fresh temporary folder for the object's lifetime.
class ConfigFolder {
public:
    ConfigFolder()
        : saved(qgetenv("XDG_CONFIG_HOME")), wasSet(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    }
    ~ConfigFolder() {
        // An unset variable and an empty one both read back as an empty array, so the flag decides
        // whether to restore a value or remove the variable.
        if (wasSet) {
            qputenv("XDG_CONFIG_HOME", saved);
        } else {
            qunsetenv("XDG_CONFIG_HOME");
        }
    }
    ConfigFolder(const ConfigFolder&) = delete;
    ConfigFolder& operator=(const ConfigFolder&) = delete;

    QString Path() const { return folder.path(); }

private:
    // Removed with its contents only after the destructor's body has restored the variable.
    QTemporaryDir folder;
    QByteArray saved;
    bool wasSet;
};
