// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, else ~/.config, as the XDG base directories say.
class ConfigHome {
public:
    static QString Path();
};
