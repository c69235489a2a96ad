// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionStartEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

#include "ConfigHome.h"
#include "RunAtTimeProgram.h"

namespace {

// Escapes of a desktop entry's string value: a backslash, a newline, a tab.
QByteArray StringEscaped(const QByteArray& value) {
    QByteArray escaped;
    for (const char c : value) {
        // The backslash must be escaped as well, or a literal backslash followed by n in a path
        // would read back as a newline.
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '\n') {
            escaped += "\\n";
        } else if (c == '\t') {
            escaped += "\\t";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool Representable(const QByteArray& value) {
    for (const char c : value) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and pass for a control
        // character; the cast keeps non-ASCII paths representable.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\t') || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

}  // namespace

QString SessionStartEntry::Path(const QString& program) {
    // The tag depends on the user and the absolute path, so writing again for the same program
    // replaces its entry instead of adding another.
    return ConfigHome::Path() + QStringLiteral("/autostart/padwick-run-at-") +
           QString::fromLatin1(RunAtTimeProgram::Tag(program)) + QStringLiteral(".desktop");
}

QByteArray SessionStartEntry::ExecQuoted(const QByteArray& value) {
    // The argument in double quotes, with ", `, $ and \ escaped by a
    // backslash and "%" doubled, as the Exec key reads it; then the whole
    // escaped once more as the key's string value.
    QByteArray quoted = "\"";
    for (const char c : value) {
        // Two layers add up: a dollar sign becomes \$ here and \\$ after StringEscaped, and a
        // single backslash ends up as four.
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '%') {
            // A lone percent sign would start a field code in an Exec key.
            quoted += "%%";
        } else {
            quoted += c;
        }
    }
    // The closing quote goes on before the second escaping, which leaves quotes as they are.
    return StringEscaped(quoted + '"');
}

QByteArray SessionStartEntry::Text(const QString& program) {
    const QByteArray path = RunAtTimeProgram::Path(program);
    if (!Representable(path)) {
        return QByteArray();
    }
    // Exec is a command line, so its path is quoted and then escaped; TryExec is a plain string
    // holding one path, so it gets the string escapes alone. LOGIN_OPTION stands outside the
    // quotes as a separate argument.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Padwick reminders\n"
           "Comment=Rings the reminders that fell due while no one was logged in\n"
           "Exec=" +
           ExecQuoted(path) + ' ' + LOGIN_OPTION +
           "\n"
           // Left out by the desktop once the program is gone.
           "TryExec=" +
           StringEscaped(path) +
           "\n"
           "Terminal=false\n"
           "NoDisplay=true\n";
}

bool SessionStartEntry::Write(const QString& program) {
    const QByteArray text = Text(program);
    const QString path = Path(program);
    // An empty text means the path was not representable. Leaving here keeps the disk untouched,
    // including any entry written earlier.
    if (text.isEmpty()) {
        std::fprintf(stderr,
                     "No login entry for reminders: the path of %s cannot be written in one\n",
                     qPrintable(program));
        return false;
    }
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    // The steps run in order and stop at the first failure, so commit() replaces the old entry
    // only after the full text was written and flushed.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush() ||
        !file.commit()) {
        std::fprintf(stderr, "No login entry for reminders: cannot write %s: %s\n",
                     qPrintable(path), qPrintable(file.errorString()));
        return false;
    }
    return true;
}
