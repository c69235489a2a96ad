// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "CommandRunner.h"

// The real command runner: QProcess, with a time limit so that a hanging
// system tool cannot freeze the program.
class ProcessCommandRunner final : public CommandRunner {
public:
    static constexpr int TIMEOUT_MS = 20000;

protected:
    Result Execute(const QString& program, const QStringList& arguments, const QByteArray& input,
                   const QString& workingDirectory) override;
};
