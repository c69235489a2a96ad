// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs a system command from an argument list (never through a shell) and
// waits for it. The run-at-time backends use the real one; tests record.
class CommandRunner {
public:
    struct Result {
        bool finished = false;  // false: not found, not startable, crashed or timed out
        int exitCode = -1;
        QByteArray output;
        QByteArray errors;

        bool Succeeded() const { return finished && exitCode == 0; }
    };

    virtual ~CommandRunner();

    // Runs `program` with `arguments`, writing `input` to its standard input,
    // in `workingDirectory` (empty: this process's).
    Result Run(const QString& program, const QStringList& arguments,
               const QByteArray& input = QByteArray(),
               const QString& workingDirectory = QString()) {
        return Execute(program, arguments, input, workingDirectory);
    }

protected:
    virtual Result Execute(const QString& program, const QStringList& arguments,
                           const QByteArray& input, const QString& workingDirectory) = 0;
};
