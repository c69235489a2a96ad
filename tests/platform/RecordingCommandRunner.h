// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "CommandRunner.h"

// Records every command and answers from `answer` (by default: success with
// no output).
class RecordingCommandRunner final : public CommandRunner {
public:
    struct Command {
        QStringList words;  // program, then arguments
        QByteArray input;
        QString workingDirectory;
    };

    Result Execute(const QString& program, const QStringList& arguments, const QByteArray& input,
                   const QString& workingDirectory) override {
        commands.push_back({QStringList{program} + arguments, input, workingDirectory});
        if (answer) {
            return answer(commands.back().words);
        }
        Result result;
        result.finished = true;
        result.exitCode = 0;
        return result;
    }

    static Result Answer(int exitCode, const QByteArray& output = QByteArray()) {
        Result result;
        result.finished = true;
        result.exitCode = exitCode;
        result.output = output;
        return result;
    }

    // The commands as "program arg arg" lines, for compact comparisons.
    QStringList Lines() const {
        QStringList lines;
        for (const Command& command : commands) {
            lines.append(command.words.join(QLatin1Char(' ')));
        }
        return lines;
    }

    std::function<Result(const QStringList&)> answer;
    std::vector<Command> commands;
};
