// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandLine.h"

#include <algorithm>
#include <iomanip>
#include <utility>

namespace {

// Qt's own options, those of QGuiApplication, QApplication and the xcb
// platform plug-in. Qt accepts them with one dash or two.
const char* const QT_OPTIONS_WITH_VALUE[] = {
    "platform",
    "platformpluginpath",
    "platformtheme",
    "plugin",
    "qwindowgeometry",
    "geometry",
    "qwindowicon",
    "icon",
    "qwindowtitle",
    "title",
    "session",
    "display",
    "name",
    "style",
    "stylesheet",
    "visual",
};
// Parse steps over just the one argument for these, so an option listed here that takes a value
// would have that value refused as an unexpected argument.
const char* const QT_FLAGS[] = {"reverse", "widgetcount", "nograb",
                                "dograb",  "sync",        "testability"};
// Given as "-option=value".
const char* const QT_OPTIONS_JOINED[] = {"style=", "stylesheet=", "qmljsdebugger="};

// The option's name without its one or two leading dashes.
std::string OptionName(const std::string& argument) {
    // Parse passes only arguments of two or more characters that start with a dash, so substr
    // stays in range. "--" gives an empty name, which matches no list and ends as an unknown
    // option.
    const std::size_t dashes = argument.rfind("--", 0) == 0 ? 2 : 1;
    return argument.substr(dashes);
}

template <typename List>
bool Contains(const List& names, const std::string& name) {
    // Comparing with a std::string compares the text, not the pointers.
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* known) { return name == known; });
}

// A search from the end limited to position 0 is a starts-with test: "style=fusion" matches,
// "mystyle=fusion" does not.
bool IsJoinedQtOption(const std::string& name) {
    return std::any_of(std::begin(QT_OPTIONS_JOINED), std::end(QT_OPTIONS_JOINED),
                       [&](const char* prefix) { return name.rfind(prefix, 0) == 0; });
}

}  // namespace

CommandLine::CommandLine(std::string program, std::string version, std::string summary,
                         std::vector<Mode> modes)
    : program(std::move(program)),
      version(std::move(version)),
      summary(std::move(summary)),
      modes(std::move(modes)) {}

// Reads left to right and stops at the first help, version or error: "--help --bogus" prints the
// usage and exits with 0, "--bogus --help" fails with USAGE_ERROR.
CommandLine::Result CommandLine::Parse(int argc, const char* const argv[], std::ostream& out,
                                       std::ostream& err) const {
    Result result;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            PrintUsage(out);
            result.finished = true;
            return result;
        }
        if (argument == "--version") {
            out << program << ' ' << version << '\n';
            result.finished = true;
            return result;
        }
        // Modes are looked up before Qt's options, so a mode spelled like one of those takes
        // precedence here.
        if (const Mode* mode = FindMode(argument)) {
            // The same mode given twice is accepted; only two different ones conflict.
            if (!result.mode.empty() && result.mode != mode->option) {
                return Fail(err, "options '" + result.mode + "' and '" + mode->option +
                                     "' cannot be given together");
            }
            result.mode = mode->option;
            continue;
        }
        // A lone "-" is not an option and falls through to the unexpected argument error.
        if (argument.size() > 1 && argument[0] == '-') {
            const std::string name = OptionName(argument);
            if (Contains(QT_OPTIONS_WITH_VALUE, name)) {
                // In "-title --help" the second word is the title and prints no help. When the
                // value is missing, the index passes argc and the loop simply ends.
                ++i;  // its value, whatever it looks like
                continue;
            }
            if (Contains(QT_FLAGS, name) || IsJoinedQtOption(name)) {
                continue;
            }
            return Fail(err, "unknown option '" + argument + "'");
        }
        return Fail(err, "unexpected argument '" + argument + "'");
    }
    return result;
}

void CommandLine::PrintUsage(std::ostream& out) const {
    std::vector<std::pair<std::string, std::string>> rows = {
        {"-h, --help", "show this help and exit"},
        {"    --version", "show the name and version and exit"},
    };
    for (const Mode& mode : modes) {
        // Four spaces take the place of "-h, ", so that the long options line up.
        rows.emplace_back("    " + mode.option, mode.help);
    }
    std::size_t width = 0;
    for (const auto& row : rows) {
        width = std::max(width, row.first.size());
    }
    out << "Usage: " << program << " [OPTION]...\n" << summary << "\n\nOptions:\n";
    // A help text's further lines start under its first.
    const std::string indent(2 + width + 2, ' ');
    for (const auto& row : rows) {
        std::string help = row.second;
        // The search resumes just after the line break found; the inserted spaces hold no line
        // break, so the loop ends.
        for (std::size_t at = help.find('\n'); at != std::string::npos;
             at = help.find('\n', at + 1)) {
            help.insert(at + 1, indent);
        }
        out << "  " << std::left << std::setw(static_cast<int>(width)) << row.first << "  " << help
            << '\n';
    }
    out << "\nQt's own options (-platform, -display, -style and others) are passed on to Qt.\n";
}

const CommandLine::Mode* CommandLine::FindMode(const std::string& option) const {
    const auto found = std::find_if(modes.begin(), modes.end(),
                                    [&](const Mode& mode) { return mode.option == option; });
    // Points into modes, so it is valid only as long as this object; Parse copies the option text
    // out.
    return found == modes.end() ? nullptr : &*found;
}

CommandLine::Result CommandLine::Fail(std::ostream& err, const std::string& message) const {
    err << program << ": " << message << '\n' << "Try '" << program << " --help'.\n";
    Result result;
    result.finished = true;
    result.exitCode = USAGE_ERROR;
    return result;
}
