// SPDX-License-Identifier: GPL-3.0-or-later
#include "Registry.h"

// Maps a root to its fixed name; a value outside the enum gives a null string.
QString Registry::RootName(Root root) {
    switch (root) {
        case HKEY_CURRENT_USER:
            return QStringLiteral("HKEY_CURRENT_USER");
        case HKEY_LOCAL_MACHINE:
            return QStringLiteral("HKEY_LOCAL_MACHINE");
    }
    return QString();
}
