// SPDX-License-Identifier: GPL-3.0-or-later
#include "SessionStartEntry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "ConfigFolder.h"
#include "SessionEnvironment.h"
#include "SessionVariables.h"

namespace {

TEST(SessionStartEntryTest, ExecArgumentsKeepEveryByteAsData) {
    struct Case {
        QByteArray value;
        QByteArray written;  // as it stands in the file
    };
    // Two layers of escaping apply. Inside the quotes a backslash goes before ", `, $ and \, and
    // then the file's string rule doubles every backslash. So " ends up behind two backslashes,
    // and one backslash becomes four. A newline passes only the second layer and becomes \n. A
    // percent sign is doubled because Exec uses a single one for field codes. Other shell
    // characters need nothing inside quotes.
    const Case cases[] = {
        {"/usr/bin/chimer", "\"/usr/bin/chimer\""},
        {"/opt/pad wick/chimer", "\"/opt/pad wick/chimer\""},
        {"/a\"b", "\"/a\\\\\"b\""},
        {"/a`b$c", "\"/a\\\\`b\\\\$c\""},
        {"/a\\b", "\"/a\\\\\\\\b\""},
        {"/100%n", "\"/100%%n\""},
        {"/a\nb", "\"/a\\nb\""},
        {"/it's;|&<>*?#()~", "\"/it's;|&<>*?#()~\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.constData());
        EXPECT_EQ(SessionStartEntry::ExecQuoted(c.value), c.written);
    }
}

TEST(SessionStartEntryTest, EntryStartsTheLoginModeOfTheSameProgramHiddenFromMenus) {
    ConfigFolder config;
    const QString program = QStringLiteral("/opt/pad wick/bin/chimer");
    ASSERT_TRUE(SessionStartEntry::Write(program));
    const QString path = SessionStartEntry::Path(program);
    // Only the folder and the start of the name are fixed here; Path takes the program as its
    // argument.
    EXPECT_TRUE(path.startsWith(config.Path() + QStringLiteral("/autostart/padwick-run-at-")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Exec is split into arguments, so the path with a space is quoted there. TryExec holds a
    // single path and takes it without quotes.
    EXPECT_EQ(file.readAll(),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Padwick reminders\n"
              "Comment=Rings the reminders that fell due while no one was logged in\n"
              "Exec=\"/opt/pad wick/bin/chimer\" --login\n"
              "TryExec=/opt/pad wick/bin/chimer\n"
              "Terminal=false\n"
              "NoDisplay=true\n");
    // A path no entry can hold is refused, and nothing is written.
    EXPECT_TRUE(SessionStartEntry::Text(QStringLiteral("/opt/a\x01/chimer")).isEmpty());
}

// The desktop's own checker accepts the entry, also for a hostile path.
TEST(SessionStartEntryTest, DesktopFileValidateAcceptsTheEntry) {
    // The checker is an external program, so its absence skips the test instead of failing it.
    if (QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate")).isEmpty()) {
        GTEST_SKIP() << "desktop-file-validate is not installed";
    }
    ConfigFolder config;
    for (const QString& program :
         {QStringLiteral("/usr/bin/chimer"),
          QStringLiteral("/home/o'neil/$(x) `y` \"q\" 100% \\ a\nb/chimer")}) {
        SCOPED_TRACE(program.toStdString());
        ASSERT_TRUE(SessionStartEntry::Write(program));
        QProcess validate;
        // The path goes as its own argument with no shell between, so nothing in it needs quoting
        // here.
        validate.start(QStringLiteral("desktop-file-validate"), {SessionStartEntry::Path(program)});
        ASSERT_TRUE(validate.waitForFinished(30000));
        const QByteArray said = validate.readAllStandardOutput() + validate.readAllStandardError();
        EXPECT_EQ(validate.exitCode(), 0) << said.constData();
        // The output must be empty as well, since the checker can print warnings and hints and
        // still exit with 0.
        EXPECT_EQ(said, QByteArray()) << said.constData();
    }
}

TEST(SessionEnvironmentTest, SavedSessionComesBackByteForByte) {
    ConfigFolder config;
    // Holds what could break a line-based file: quotes, a dollar sign, a newline, an equals sign,
    // and %41, which a careless percent decoding would turn into A.
    const QByteArray odd = "/run/user/1000/it's \"odd\" $x\n%41=b";
    {
        // The block ends this session before the next one begins. Both name the same
        // XDG_CONFIG_HOME, yet it is not among the variables expected back.
        SessionVariables session{{{"DISPLAY", ":3"},
                                  {"XDG_RUNTIME_DIR", odd},
                                  {"XDG_CONFIG_HOME", QFile::encodeName(config.Path())}}};
        ASSERT_TRUE(SessionEnvironment::Save());
    }
    // The first session's values are gone from the environment by now, so what LoadSaved returns
    // has to come from the saved file.
    SessionVariables session{{{"XDG_CONFIG_HOME", QFile::encodeName(config.Path())}}};
    EXPECT_EQ(SessionEnvironment::LoadSaved(),
              SessionEnvironment::Variables({{"DISPLAY", ":3"}, {"XDG_RUNTIME_DIR", odd}}));
    // Applied, they stand alone: no variable of another session is left.
    qputenv("WAYLAND_DISPLAY", "wayland-9");
    // The saved set has no WAYLAND_DISPLAY, so Apply has to unset the one just put there as well
    // as set the saved ones.
    SessionEnvironment::Apply(SessionEnvironment::LoadSaved());
    EXPECT_EQ(qgetenv("DISPLAY"), ":3");
    EXPECT_EQ(qgetenv("XDG_RUNTIME_DIR"), odd);
    EXPECT_FALSE(qEnvironmentVariableIsSet("WAYLAND_DISPLAY"));
}

}  // namespace
