// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

// The variables a program started later by the system scheduler needs to
// find the user's display and session, as they are now, and those that say
// where its settings are and which local time it keeps.
class SessionEnvironment {
public:
    using Variables = std::vector<std::pair<QByteArray, QByteArray>>;

    // Those that name the display and the session: they change with each
    // login, so a scheduler that knows the session (a systemd user manager
    // the desktop updates) is asked for them first.
    static const std::vector<QByteArray>& DisplayNames();
    // Those that belong to the program whatever the session: its settings
    // folder and its time zone.
    static const std::vector<QByteArray>& ProgramNames();
    // Both, in the order they are written.
    static const std::vector<QByteArray>& Names();
    // Those of `names` that are set and not empty in this process, in order.
    static Variables Capture(const std::vector<QByteArray>& names = Names());

    // The display variables saved for a program started outside the session
    // (after a logout, from a scheduler without them):
    // $XDG_CONFIG_HOME/padwick/session.env.
    static QString SavedPath();
    // Writes DisplayNames() as they are now to SavedPath(), atomically.
    // False, with the reason on standard error, when it cannot be written.
    static bool Save();
    // The variables SavedPath() holds; none when it cannot be read.
    static Variables LoadSaved();
    // Sets `variables` in this process, and unsets the other display
    // variables, so that they name one session.
    static void Apply(const Variables& variables);
};
