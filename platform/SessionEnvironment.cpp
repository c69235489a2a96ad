// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionEnvironment.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>

#include "ConfigHome.h"

// Carries the session's variables from one process to another: Save captures the display variables
// into a file, LoadSaved parses that file back, and Apply puts the result into the environment.
// The name lists are function-local statics, built on first use, and DisplayNames decides what is
// saved, what is accepted on loading and what is cleared on applying.
const std::vector<QByteArray>& SessionEnvironment::DisplayNames() {
    static const std::vector<QByteArray> names = {
        "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
    };
    return names;
}

const std::vector<QByteArray>& SessionEnvironment::ProgramNames() {
    static const std::vector<QByteArray> names = {"XDG_CONFIG_HOME", "TZ"};
    return names;
}

const std::vector<QByteArray>& SessionEnvironment::Names() {
    static const std::vector<QByteArray> names = [] {
        std::vector<QByteArray> all = DisplayNames();
        all.insert(all.end(), ProgramNames().begin(), ProgramNames().end());
        return all;
    }();
    return names;
}

SessionEnvironment::Variables SessionEnvironment::Capture(const std::vector<QByteArray>& names) {
    Variables variables;
    for (const QByteArray& name : names) {
        // An unset variable and an empty one both give an empty array here, so both are left out.
        const QByteArray value = qgetenv(name.constData());
        if (!value.isEmpty()) {
            variables.emplace_back(name, value);
        }
    }
    return variables;
}

QString SessionEnvironment::SavedPath() {
    return ConfigHome::Path() + QStringLiteral("/padwick/session.env");
}

bool SessionEnvironment::Save() {
    // One "NAME=value" line each, the value percent-encoded, so that any
    // byte (a newline in a folder name) comes back as it was.
    QByteArray text;
    for (const auto& [name, value] : Capture(DisplayNames())) {
        // A slash is encoded too: /run/user/1000 is written as %2Frun%2Fuser%2F1000.
        text += name + '=' + value.toPercentEncoding() + '\n';
    }
    const QString path = SavedPath();
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    // A short write counts as a failure. The earlier file stays in place until commit() succeeds.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush() ||
        !file.commit()) {
        std::fprintf(stderr, "Cannot save the session for reminders in %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

SessionEnvironment::Variables SessionEnvironment::LoadSaved() {
    Variables variables;
    QFile file(SavedPath());
    if (!file.open(QIODevice::ReadOnly)) {
        return variables;
    }
    const auto& known = DisplayNames();
    // At most 64 KiB is read. The empty piece after the last newline has no '=' and is skipped
    // below.
    for (const QByteArray& line : file.read(65536).split('\n')) {
        const int equals = line.indexOf('=');
        const QByteArray name = line.left(equals);
        // Position 0 would be an empty name and -1 a line without '='. Names outside the display
        // list are dropped, so the file cannot set, say, PATH through Apply.
        if (equals > 0 && std::find(known.begin(), known.end(), name) != known.end()) {
            const QByteArray value = QByteArray::fromPercentEncoding(line.mid(equals + 1));
            if (!value.isEmpty()) {
                variables.emplace_back(name, value);
            }
        }
    }
    return variables;
}

void SessionEnvironment::Apply(const Variables& variables) {
    // Clearing has to come before setting, or it would wipe the new values. With an empty list,
    // the display variables all end up unset.
    for (const QByteArray& name : DisplayNames()) {
        qunsetenv(name.constData());
    }
    for (const auto& [name, value] : variables) {
        qputenv(name.constData(), value);
    }
}
