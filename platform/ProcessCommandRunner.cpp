// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProcessCommandRunner.h"

#include <QProcess>

// Runs a program to its end, feeding it the input and gathering both output streams in the result.
// A failed start or a timeout returns early with only the error text set.
CommandRunner::Result ProcessCommandRunner::Execute(const QString& program,
                                                    const QStringList& arguments,
                                                    const QByteArray& input,
                                                    const QString& workingDirectory) {
    Result result;
    QProcess process;
    if (!workingDirectory.isEmpty()) {
        process.setWorkingDirectory(workingDirectory);
    }
    process.start(program, arguments);
    // Starting and finishing each get the full limit, so a call can last longer than TIMEOUT_MS.
    if (!process.waitForStarted(TIMEOUT_MS)) {
        result.errors = process.errorString().toLocal8Bit();
        return result;
    }
    if (!input.isEmpty()) {
        process.write(input);
    }
    // Without this, a program that reads its input to the end would wait until the time limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(TIMEOUT_MS)) {
        process.kill();
        process.waitForFinished(TIMEOUT_MS);
        result.errors = "timed out";
        return result;
    }
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    // After a crash the exit code means nothing, so finished must be looked at first.
    result.finished = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    return result;
}
