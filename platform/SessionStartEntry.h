// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// An XDG autostart entry that starts the notifier at each login in its
// login mode: it rings the reminders that fell due while no one was logged
// in, and otherwise registers the next one again with the new session's
// display. Written beside each registration, for the same program file;
// hidden from menus.
class SessionStartEntry {
public:
    // The argument that selects the notifier's login mode.
    static constexpr const char* LOGIN_OPTION = "--login";

    // $XDG_CONFIG_HOME/autostart/padwick-run-at-<tag>.desktop.
    static QString Path(const QString& program);
    // The entry's text; empty when the path cannot be written in one (a
    // control character other than a newline or a tab).
    static QByteArray Text(const QString& program);
    // Writes the entry atomically; false, with the reason on standard error,
    // when it cannot be written.
    static bool Write(const QString& program);
    // `value` as one argument of an Exec key, escaped for the key's string.
    static QByteArray ExecQuoted(const QByteArray& value);
};
