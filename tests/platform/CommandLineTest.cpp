// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sstream>

#include "CommandLine.h"

namespace {

// Calls CommandLine::Parse with argument lists and checks the result and the text written to two
// string streams, so no program has to be started. The table runs each Case against one
// CommandLine whose only mode is --login; the two plain tests at the end need two modes. A
// finished result means the caller should stop with exitCode, and otherwise mode holds the chosen
// option or is empty for a plain run.
struct Case {
    std::vector<const char*> arguments;  // after the program's name
    bool finished;
    int exitCode;
    std::string mode;
    std::string outStart;  // what standard output starts with
    std::string err;       // all of standard error
};

// Names a failing case by its arguments.
void PrintTo(const Case& c, std::ostream* os) {
    *os << "chimer";
    for (const char* argument : c.arguments) {
        *os << ' ' << argument;
    }
}

// The message repeats the option as typed, and a second line points to the help.
const std::string UNKNOWN_X = "chimer: unknown option '--x'\nTry 'chimer --help'.\n";

// Each Case becomes a test of its own, described by PrintTo when it fails.
class CommandLineTable : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTable, ChoosesWhatMainDoes) {
    const Case& c = GetParam();
    // The program's name comes first, as main receives it, so {"--x"} gives a count of 2. No null
    // pointer ends the list, unlike main's, so Parse must go by the count.
    std::vector<const char*> argv = {"chimer"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const CommandLine commandLine("chimer", "1.2.3", "Rings.", {{"--login", "at login"}});
    std::ostringstream out;
    std::ostringstream err;
    const CommandLine::Result result =
        commandLine.Parse(static_cast<int>(argv.size()), argv.data(), out, err);
    EXPECT_EQ(result.finished, c.finished);
    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.mode, c.mode);
    EXPECT_EQ(out.str().substr(0, c.outStart.size()), c.outStart);
    // An empty outStart matches the start of any output, so these rows need a separate check that
    // nothing was written.
    if (c.outStart.empty()) {
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(err.str(), c.err);
}

// A value given after "=" leaves the next argument alone. If "-style=fusion" also swallowed
// "-qwindowgeometry", then "640x480+0+0" would be reported as an unexpected argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTable,
    ::testing::Values(
        // As the scheduler starts it.
        Case{{}, false, 0, "", "", ""},
        Case{{"--help"}, true, 0, "", "Usage: chimer [OPTION]...\nRings.\n", ""},
        Case{{"-h"}, true, 0, "", "Usage: chimer [OPTION]...\n", ""},
        Case{{"--version"}, true, 0, "", "chimer 1.2.3\n", ""},
        // The first of help, version and an error decides.
        Case{{"--help", "--x"}, true, 0, "", "Usage: chimer", ""},
        Case{{"--x", "--help"}, true, 2, "", "", UNKNOWN_X},
        Case{{"--login"}, false, 0, "--login", "", ""},
        Case{{"--login", "--login"}, false, 0, "--login", "", ""},
        // Qt's options are stepped over with their values, one dash or two.
        Case{{"-platform", "offscreen"}, false, 0, "", "", ""},
        Case{{"--platform", "offscreen", "--login"}, false, 0, "--login", "", ""},
        Case{{"-display", ":1", "-style", "fusion", "-reverse"}, false, 0, "", "", ""},
        Case{{"-style=fusion", "-qwindowgeometry", "640x480+0+0"}, false, 0, "", "", ""},
        // A value is never read as an option of ours.
        Case{{"-qwindowtitle", "--version"}, false, 0, "", "", ""},
        Case{{"--x"}, true, 2, "", "", UNKNOWN_X},
        Case{{"-x"}, true, 2, "", "", "chimer: unknown option '-x'\nTry 'chimer --help'.\n"},
        Case{{"--loginx"},
             true,
             2,
             "",
             "",
             "chimer: unknown option '--loginx'\nTry 'chimer --help'.\n"},
        Case{{"--version=2"},
             true,
             2,
             "",
             "",
             "chimer: unknown option '--version=2'\nTry 'chimer --help'.\n"},
        Case{{"--"}, true, 2, "", "", "chimer: unknown option '--'\nTry 'chimer --help'.\n"},
        Case{{"note.txt"},
             true,
             2,
             "",
             "",
             "chimer: unexpected argument 'note.txt'\nTry 'chimer --help'.\n"}));

// Giving --login twice is accepted in the table above, so it is two different modes that clash,
// not a second mode option as such.
TEST(CommandLine, TwoModesCannotBeCombined) {
    const CommandLine commandLine("chimer", "1", "Rings.", {{"--login", "a"}, {"--list", "b"}});
    const char* argv[] = {"chimer", "--login", "--list"};
    std::ostringstream out;
    std::ostringstream err;
    const CommandLine::Result result = commandLine.Parse(3, argv, out, err);
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, CommandLine::USAGE_ERROR);
    EXPECT_EQ(err.str(),
              "chimer: options '--login' and '--list' cannot be given together\n"
              "Try 'chimer --help'.\n");
}

TEST(CommandLine, UsageListsEveryModeWithItsHelpAligned) {
    // Six blanks, the nine characters of "--version" and two more put the help text in column 17,
    // counted from 0. "--login" is thus followed by four blanks and "--list" by five, and the
    // second help line is indented by 17.
    const CommandLine commandLine("chimer", "1", "Rings.",
                                  {{"--login", "first line\nsecond line"}, {"--list", "lists"}});
    std::ostringstream out;
    commandLine.PrintUsage(out);
    const std::string usage = out.str();
    // The longest option, "--version", sets the column.
    EXPECT_NE(usage.find("\n      --login    first line\n"
                         "                 second line\n"
                         "      --list     lists\n"),
              std::string::npos)
        << usage;
    // "-h, " fills four of the six leading blanks, so the long names and the help text line up
    // with the modes.
    EXPECT_NE(usage.find("\n  -h, --help     show this help and exit\n"), std::string::npos)
        << usage;
}

}  // namespace
