// SPDX-License-Identifier: GPL-3.0-or-later
#include "ConfigHome.h"

#include <QDir>

// Reads the environment on each call; an unset, empty or relative value gives the fallback under
// the home folder.
QString ConfigHome::Path() {
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config)) {
        return QDir::homePath() + QStringLiteral("/.config");
    }
    return config;
}
