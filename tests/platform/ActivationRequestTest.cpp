// SPDX-License-Identifier: GPL-3.0-or-later
#include "ActivationRequest.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <optional>

namespace {

// Checks how a new start hands its activation token to the running copy: which byte strings count
// as tokens, how a request line is written and read, where the token comes from in the environment
// and how long it stays there while a window is activated. The tests walk tables of cases under
// SCOPED_TRACE, so a failure names its row. Those that change environment variables use
// EnvironmentTest, which puts the old values back. An empty QByteArray stands for "no token",
// while Decode returns nullopt for a line that is no request.
const char* const TOKEN_VARIABLE = "XDG_ACTIVATION_TOKEN";

// Tokens as launchers make them, and what is not one.
TEST(ActivationRequestTest, TokensAreShortPrintableWordsOnly) {
    struct Case {
        const char* what;
        QByteArray token;
        bool valid;
    };
    const Case cases[] = {
        {"wlroots' hex", "3f6a1c0e9b8d4f2a7c5e1b0d9a8f7e6c", true},
        {"GNOME's startup id", "gnome-shell/Padwick/1234-0-host_TIME56789", true},
        {"a UUID", "{0f8fad5b-d9cb-469f-a165-70867728950e}", true},
        {"one byte", "x", true},
        {"the longest", QByteArray(ActivationRequest::MAX_TOKEN_LENGTH, 'a'), true},
        {"one byte too long", QByteArray(ActivationRequest::MAX_TOKEN_LENGTH + 1, 'a'), false},
        {"empty", "", false},
        {"a space", "abc def", false},
        {"a newline", "abc\ndef", false},
        {"a carriage return", "abc\r", false},
        {"a tab", "\tabc", false},
        {"a NUL", QByteArray("ab\0cd", 5), false},
        {"DEL", "abc\x7f", false},
        {"UTF-8", "caf\xc3\xa9", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ActivationRequest::IsToken(c.token), c.valid);
        // What is sent is read back as sent; a non-token is never sent.
        const QByteArray line = ActivationRequest::Encode(c.token);
        // The bound must hold for the over-long row as well, so Encode has to drop such a token
        // rather than copy it into the line.
        EXPECT_LE(line.size(), ActivationRequest::MaxLineLength());
        // A refused token must still give a readable request: for "abc def" Decode has to return
        // an empty token here, not nullopt.
        EXPECT_EQ(ActivationRequest::Decode(line), c.valid ? c.token : QByteArray());
    }
}

TEST(ActivationRequestTest, TheRunningCopyReadsOnlyRequests) {
    struct Case {
        const char* what;
        QByteArray line;
        // nullopt means the line is no request at all; a present but empty value means a request
        // that carries no token.
        std::optional<QByteArray> token;
    };
    // The newline is a required end mark. "activate abc" is refused although its token is fine, so
    // a line cut short in transit cannot pass for a request with a shorter token.
    const Case cases[] = {
        {"the bare request of older copies", "activate\n", QByteArray()},
        {"with a token", "activate abc-123_X\n", QByteArray("abc-123_X")},
        {"the longest", "activate " + QByteArray(ActivationRequest::MAX_TOKEN_LENGTH, 't') + "\n",
         QByteArray(ActivationRequest::MAX_TOKEN_LENGTH, 't')},
        {"over-long", "activate " + QByteArray(ActivationRequest::MAX_TOKEN_LENGTH + 1, 't') + "\n",
         std::nullopt},
        {"no newline", "activate abc", std::nullopt},
        {"bare, no newline", "activate", std::nullopt},
        {"a space and no token", "activate \n", std::nullopt},
        {"two spaces", "activate  abc\n", std::nullopt},
        {"two words", "activate abc def\n", std::nullopt},
        {"a control character", "activate ab\x01\n", std::nullopt},
        {"a carriage return", "activate abc\r\n", std::nullopt},
        {"another verb", "quit\n", std::nullopt},
        {"the verb run on", "activatex\n", std::nullopt},
        {"capitals", "ACTIVATE\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ActivationRequest::Decode(c.line), c.token);
    }
}

// Starts each test with both launch variables unset and restores them afterwards, so the desktop
// that launched the tests cannot change a result and one test's values do not reach the next.
class EnvironmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {TOKEN_VARIABLE, "DESKTOP_STARTUP_ID"}) {
            // The value is read before the variable is removed. The flag is kept beside it because
            // qgetenv gives an empty array both for an unset variable and for one set to nothing.
            saved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
            qunsetenv(name);
        }
    }
    void TearDown() override {
        for (const Saved& s : saved) {
            // A variable that was unset is removed again, since an empty value would still count
            // as set.
            if (s.set) {
                qputenv(s.name, s.value);
            } else {
                qunsetenv(s.name);
            }
        }
    }
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    std::vector<Saved> saved;
};

TEST_F(EnvironmentTest, TheTokenIsTheLaunchersOwn) {
    struct Case {
        const char* what;
        const char* activationToken;  // nullptr: unset
        const char* startupId;
        // Decides whether DESKTOP_STARTUP_ID may serve as the token: with only "id-2" set, true
        // expects "id-2" and false expects nothing.
        bool wayland;
        QByteArray expected;
    };
    const Case cases[] = {
        {"Wayland, xdg-activation", "tok-1", nullptr, true, "tok-1"},
        {"it goes before the startup id", "tok-1", "id-2", true, "tok-1"},
        {"Wayland, older GLib launcher", nullptr, "id-2", true, "id-2"},
        {"an empty token, older launcher", "", "id-2", true, "id-2"},
        {"X11: a startup id is no Wayland token", nullptr, "id-2", false, ""},
        {"X11 with a token", "tok-1", nullptr, false, "tok-1"},
        {"none", nullptr, nullptr, true, ""},
        {"not a token", "bad token", nullptr, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null field below leaves its variable alone, so both are cleared first. Otherwise
        // "tok-1" from the second row would still be set in the third and win over "id-2".
        qunsetenv(TOKEN_VARIABLE);
        qunsetenv("DESKTOP_STARTUP_ID");
        if (c.activationToken) {
            qputenv(TOKEN_VARIABLE, c.activationToken);
        }
        if (c.startupId) {
            qputenv("DESKTOP_STARTUP_ID", c.startupId);
        }
        EXPECT_EQ(ActivationRequest::FromEnvironment(c.wayland), c.expected);
    }
    // The last row left the startup id unset, so there is nothing to fall back on, and a token one
    // byte past the limit must give an empty result, not a shortened one.
    qputenv(TOKEN_VARIABLE, QByteArray(ActivationRequest::MAX_TOKEN_LENGTH + 1, 'a'));
    EXPECT_EQ(ActivationRequest::FromEnvironment(true), QByteArray()) << "over-long";
}

// Qt's Wayland shell takes the token from the environment while the window
// asks to be activated, and removes it when it passed it on; `activate`
// stands in for it here. Whatever happens, no token is left behind for
// programs started later.
TEST_F(EnvironmentTest, TheTokenIsThereJustWhileTheWindowAsksAndSaysWhyNot) {
    // Takes removes the variable during the call, as a shell does that has passed the token on;
    // Leaves keeps it, which is how missing xdg-activation shows.
    enum class Shell { Takes, Leaves };
    struct Case {
        const char* what;
        QByteArray leftFromStart;  // this copy's own launch token, or empty
        QByteArray token;
        bool wayland;
        Shell shell;
        QByteArray seen;  // the variable while activating ("-": unset)
        QByteArray reason;
    };
    const Case cases[] = {
        {"Wayland, token taken", "", "tok-1", true, Shell::Takes, "tok-1", ""},
        {"a stale token of its own start is replaced", "old", "tok-1", true, Shell::Takes, "tok-1",
         ""},
        {"Wayland, no xdg-activation: left as it was", "", "tok-1", true, Shell::Leaves, "tok-1",
         "the compositor offers no xdg-activation"},
        {"Wayland, no token", "", "", true, Shell::Leaves, "-",
         "the new start was given no activation token"},
        {"no token and a stale one of its own", "old", "", true, Shell::Takes, "-",
         "the new start was given no activation token"},
        {"Wayland, not a token", "", "a b", true, Shell::Leaves, "-",
         "the new start was given no activation token"},
        {"X11: nothing to say or set", "", "tok-1", false, Shell::Leaves, "-", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qunsetenv(TOKEN_VARIABLE);
        if (!c.leftFromStart.isEmpty()) {
            qputenv(TOKEN_VARIABLE, c.leftFromStart);
        }
        int calls = 0;
        QByteArray seen;
        const ActivationRequest::Reason reason =
            ActivationRequest::ActivateWithToken(c.token, c.wayland, [&] {
                ++calls;
                seen = qEnvironmentVariableIsSet(TOKEN_VARIABLE) ? qgetenv(TOKEN_VARIABLE) : "-";
                if (c.shell == Shell::Takes) {
                    qunsetenv(TOKEN_VARIABLE);
                }
            });
        EXPECT_EQ(calls, 1) << "the window is asked to come forward in any case";
        EXPECT_EQ(seen, c.seen);
        // This covers the rows where the callback leaves "tok-1" in place, so ActivateWithToken
        // itself has to remove the variable after the callback returns.
        EXPECT_FALSE(qEnvironmentVariableIsSet(TOKEN_VARIABLE));
        EXPECT_EQ(reason, c.reason);
    }
}

}  // namespace
