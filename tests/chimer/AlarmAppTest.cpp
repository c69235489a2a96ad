// SPDX-License-Identifier: GPL-3.0-or-later
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>

#include "AlarmApp.h"
#include "ChimerFixture.h"

namespace {

class AlarmAppTest : public ChimerFixture {
protected:
    void SetUp() override {
        ChimerFixture::SetUp();
        ASSERT_TRUE(runtime.isValid());
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // The instance lock and socket of these runs are the test's own.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        app.SetWindowPreparation([this](AlarmWindow& w) { Prepare(w); });
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", savedRuntime); }

    QTemporaryDir runtime;
    QByteArray savedRuntime;
    AlarmApp app;
};

TEST_F(AlarmAppTest, NothingDueEndsAtOnceWithoutShowingAWindow) {
    WriteNotes({Later(40)});
    EXPECT_EQ(app.Run(), 0);
    ExpectRegistered(Minute(10, 40));
    EXPECT_EQ(sound.plays, 0);
}

TEST_F(AlarmAppTest, MissingIndexEndsAfterTheMessage) {
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(messages.messages, QStringList{QStringLiteral("Load NoteInfo Failed!\n") + folder +
                                             QStringLiteral("/note.info")});
    EXPECT_TRUE(scheduler.registrations.empty());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/note.info")));
}

TEST_F(AlarmAppTest, ShowsTheDueNoteFullScreenAboveOthersUntilDismissed) {
    WriteNotes({Due(), Later(50)});
    bool checked = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* w = qobject_cast<AlarmWindow*>(widget);
            if (w && w->isVisible()) {
                checked = true;
                EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
                EXPECT_EQ(w->DueIndex(), 0);
                w->OnCommand(AlarmWindow::ID_DISMISS);
            }
        }
    });
    EXPECT_EQ(app.Run(), 0);
    EXPECT_TRUE(checked);
    EXPECT_EQ(StoredRecords().at(0).GetState(), DISMISS);
    ExpectRegistered(Minute(10, 50));
}

// The real program over a named pipe in place of the index or of a due
// note's page file: it says so and goes on, where it waited for a writer for
// ever; the pipe stays as it is.
TEST_F(AlarmAppTest, ANamedPipeInPlaceOfADataFileIsSaidAndDoesNotHoldTheProgramUp) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    for (const QString& name : {QStringLiteral("/note.info"), QStringLiteral("/notefile0.dat")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QDir(folder).removeRecursively() && QDir().mkpath(folder));
        WriteNotes({MakeNowRecord(std::time(nullptr) - 60)});
        const QByteArray path = QFile::encodeName(folder + name);
        ASSERT_TRUE(QFile::remove(folder + name));
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);

        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.Path());
        program.setProcessEnvironment(environment);
        program.setReadChannel(QProcess::StandardError);
        program.start(QStringLiteral(CHIMER_PROGRAM), {});
        ASSERT_TRUE(program.waitForStarted());
        // A generous bound: the line comes at once, or, from a program that
        // waits in the open of the pipe, never.
        QByteArray said;
        QDeadlineTimer patience(60000);
        while (!said.contains("named pipe") && program.state() == QProcess::Running &&
               !patience.hasExpired()) {
            program.waitForReadyRead(1000);
            said += program.readAllStandardError();
        }
        EXPECT_TRUE(said.contains(path + "\": it is a named pipe, not a regular file\n"))
            << said.toStdString();
        // It waits for the message to be answered; nobody is there to.
        program.kill();
        ASSERT_TRUE(program.waitForFinished(30000));
        struct stat status {};
        ASSERT_EQ(::lstat(path.constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
    }
}

// Two real copies of the program: the second hands over and ends at once;
// the first looks at the index again (and writes it back).
TEST_F(AlarmAppTest, ASecondProgramHandsOverToTheRunningOne) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // Due at the real present minute; nothing pending later, so nothing is
    // registered with the system when the first copy ends.
    const std::time_t real = std::time(nullptr);
    NoteInfo due = MakeNowRecord(real - 60);
    WriteNotes({due, due});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config.Path());

    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(CHIMER_PROGRAM), {});
    ASSERT_TRUE(first.waitForStarted());
    // The second copy starts once the first holds the lock and listens.
    const QString server = runtime.path() + QStringLiteral("/chimer-%1").arg(::getuid());
    for (int wait = 0; wait < 300 && !QFile::exists(server); ++wait) {
        QThread::msleep(100);
    }
    ASSERT_TRUE(QFile::exists(server));
    // The first copy gives the notes their ids when it shows the first one;
    // a look at the index after a hand-over gives them again once they are
    // gone, which is how the test sees that it happened.
    const QString ids = folder + QStringLiteral("/note.ids");
    for (int wait = 0; wait < 300 && !QFile::exists(ids); ++wait) {
        QThread::msleep(100);
    }
    ASSERT_TRUE(QFile::exists(ids));

    bool rescanned = false;
    for (int attempt = 0; attempt < 60 && !rescanned; ++attempt) {
        ASSERT_TRUE(QFile::remove(ids));
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(CHIMER_PROGRAM), {});
        ASSERT_TRUE(second.waitForFinished(30000));
        ASSERT_EQ(second.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();
        for (int wait = 0; wait < 10 && !rescanned; ++wait) {
            QThread::msleep(100);
            rescanned = QFile::exists(ids);
        }
    }
    EXPECT_TRUE(rescanned);
    // Nothing was answered: both notes are still due.
    for (const NoteInfo& record : StoredRecords()) {
        EXPECT_EQ(record.GetState(), ALARM);
    }
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_EQ(first.exitCode(), 0);
    for (const NoteInfo& record : StoredRecords()) {
        EXPECT_EQ(record.GetState(), ALARM);
    }
}

}  // namespace
