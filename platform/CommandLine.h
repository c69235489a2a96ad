// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ostream>
#include <string>
#include <vector>

// A program's own command-line options, read from argc/argv before the
// application object exists, so that --help and --version answer without a
// display. Qt's own options (-platform, -display, -style...) are stepped
// over, values and all, and left in argv for Qt to read.
class CommandLine {
public:
    // A mode the program can be started in, e.g. "--login".
    struct Mode {
        std::string option;
        std::string help;
    };

    // What main does next: end at once with `exitCode` when `finished`
    // (help, version or a usage error was answered), else run in `mode`
    // (empty: the program's usual run, as the scheduler starts it).
    struct Result {
        bool finished = false;
        int exitCode = 0;
        std::string mode;
    };

    static constexpr int USAGE_ERROR = 2;

    // `summary` is the usage's description, one or more lines.
    CommandLine(std::string program, std::string version, std::string summary,
                std::vector<Mode> modes = {});

    // Help and version go to `out`, errors to `err`.
    Result Parse(int argc, const char* const argv[], std::ostream& out, std::ostream& err) const;

    void PrintUsage(std::ostream& out) const;

private:
    const Mode* FindMode(const std::string& option) const;
    Result Fail(std::ostream& err, const std::string& message) const;

    std::string program;
    std::string version;
    std::string summary;
    std::vector<Mode> modes;
};
