// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <stdexcept>

// A failed file operation: what was being done, to which path, and the
// system's own description of the error (strerror of errno). Thrown where the
// operation fails and caught by the command that started it, which shows
// Message() and carries on.
class FileError : public std::runtime_error {
public:
    // `operation` reads as a verb phrase ("write", "rename"); `errorNumber` is
    // the errno value, 0 for failures the system does not describe (then
    // `reason` is used instead).
    FileError(const QString& operation, const QString& path, int errorNumber,
              const QString& reason = QString());

    const QString& Operation() const { return operation; }
    const QString& Path() const { return path; }
    int ErrorNumber() const { return errorNumber; }
    // The system's text for the error alone, such as "No such file or directory".
    const QString& SystemText() const { return systemText; }
    // One line for a message box: Cannot <operation> "<path>": <system text>
    QString Message() const;

    // The system's text for an errno value, independent of the thread-unsafe
    // strerror buffer.
    static QString TextOf(int errorNumber);

private:
    QString operation;
    QString path;
    int errorNumber;
    QString systemText;
};
