// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <memory>

#include "ConfigFolder.h"
#include "NoteApp.h"
#include "NoteWindow.h"
#include "PageView.h"
#include "RecordingMessagePresenter.h"
#include "RecordingRunAtTimeService.h"
#include "SettingsStore.h"
#include "SingleInstance.h"

namespace {

// Points $XDG_RUNTIME_DIR, where the one-copy lock lives, at a fresh folder.
class RuntimeFolder {
public:
    RuntimeFolder()
        : saved(qgetenv("XDG_RUNTIME_DIR")), wasSet(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", folder.path().toLocal8Bit());
    }
    ~RuntimeFolder() {
        if (wasSet) {
            qputenv("XDG_RUNTIME_DIR", saved);
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    QTemporaryDir folder;
    QByteArray saved;
    bool wasSet;
};

NoteWindow* RunningWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<NoteWindow*>(widget); window && window->isVisible()) {
            return window;
        }
    }
    return nullptr;
}

// The program as main() starts it, with a fresh settings hive, data folder
// and lock folder.
class NoteAppTest : public ::testing::Test {
protected:
    void SetUp() override { SettingsStore().WriteSavePath(SavePath()); }

    QString SavePath() const { return saveDir.path() + "/notes"; }

    // Runs the program in this process; `whileRunning` is called on its
    // event loop once the window is up, and the window is closed when it
    // returns true (or after a generous wait).
    int RunApp(std::function<bool(NoteWindow&)> whileRunning) {
        QDeadlineTimer patience(60000);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            NoteWindow* window = RunningWindow();
            if (!window) {
                return;
            }
            if (whileRunning(*window) || patience.hasExpired()) {
                poll.stop();
                window->close();
            }
        });
        poll.start(20);
        return NoteApp().Run();
    }

    QProcess* StartProgram() {
        auto* process = new QProcess;
        processes.emplace_back(process);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("HOME"), saveDir.path());
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral(PADWICK_PROGRAM), QStringList());
        EXPECT_TRUE(process->waitForStarted(30000));
        return process;
    }

    ConfigFolder config;
    RuntimeFolder runtime;
    QTemporaryDir saveDir;
    RecordingMessagePresenter presenter;
    RecordingRunAtTimeService scheduler;
    std::vector<std::unique_ptr<QProcess>> processes;
};

}  // namespace

TEST_F(NoteAppTest, RunsAFullScreenNormalWindowWithoutModality) {
    bool seen = false;
    const int status = RunApp([&](NoteWindow& window) {
        QApplication::processEvents();
        seen = true;
        EXPECT_EQ(window.windowType(), Qt::Window);
        EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(window.isModal());
        EXPECT_EQ(window.windowModality(), Qt::NonModal);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(window.isFullScreen());
        // The page is the screen area, as the window really opens.
        QScreen* screen = window.screen();
        const QRect area = screen->geometry();
        EXPECT_EQ(window.PageWidth(), qRound(area.width() * screen->devicePixelRatio()));
        EXPECT_EQ(window.PageHeight(), qRound(area.height() * screen->devicePixelRatio()));
        EXPECT_EQ(window.GetPageView()->geometry(), QRect(QPoint(0, 0), area.size()));
        EXPECT_EQ(window.CommandBar()->geometry().top(), 0);
        EXPECT_EQ(window.childAt(QPoint(5, 5)), window.GetPageView()) << "the page-number corner";
        return true;
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(QFile::exists(SavePath() + "/note.info")) << "written however the window ends";
}

TEST_F(NoteAppTest, ASecondStartBringsTheRunningWindowForwardAndEnds) {
    QProcess* second = nullptr;
    bool wasRestored = false;
    const int status = RunApp([&](NoteWindow& window) {
        if (!second) {
            window.showMinimized();
            second = StartProgram();
            return false;
        }
        if (second->state() != QProcess::NotRunning) {
            return false;
        }
        QApplication::processEvents();
        wasRestored = !window.isMinimized() && window.isVisible();
        return true;
    });
    EXPECT_EQ(status, 0);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(wasRestored) << "the running window is shown again";
    const QByteArray errors = second->readAllStandardError();
    EXPECT_FALSE(errors.contains("already running")) << errors.constData();
}

TEST_F(NoteAppTest, ASecondProgramEndsAtOnceAndLeavesTheFirstAndItsFilesAlone) {
    // Two notes on disk.
    {
        NoteWindow window;
        window.SetWindowArea(QRect(0, 0, 160, 150));
        ASSERT_TRUE(window.OnInitDialog());
        window.CurrentPage()->PlotPixel(5, 5, 0);
        window.OnCommand(NoteWindow::ID_NEW_NOTE);
        window.OnDestroy();
    }
    auto read = [this](const QString& name) {
        QFile file(SavePath() + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray page0 = read("/notefile0.dat");
    const QByteArray index = read("/note.info");
    ASSERT_FALSE(page0.isEmpty());
    ASSERT_FALSE(index.isEmpty());

    // The first has its window once it wrote the tool it starts with.
    SettingsStore().WriteCurrTool(SettingsStore::TOOL_HAND);
    QProcess* first = StartProgram();
    QDeadlineTimer patience(60000);
    while (SettingsStore().ReadCurrTool() != SettingsStore::TOOL_PEN && !patience.hasExpired() &&
           first->state() == QProcess::Running) {
        QTest::qWait(50);
    }
    ASSERT_EQ(first->state(), QProcess::Running) << first->readAllStandardError().constData();

    QProcess* second = StartProgram();
    ASSERT_TRUE(second->waitForFinished(60000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0) << second->readAllStandardError().constData();
    EXPECT_EQ(first->state(), QProcess::Running) << "the first copy carries on";

    first->terminate();
    ASSERT_TRUE(first->waitForFinished(60000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0) << first->readAllStandardError().constData();
    EXPECT_EQ(read("/notefile0.dat"), page0);
    EXPECT_EQ(read("/note.info"), index);
}

TEST_F(NoteAppTest, WhenTheRunningCopyDoesNotAnswerASecondStartSaysSoAndEnds) {
    // A holder of the lock that never listens.
    const QByteArray lockPath =
        QFile::encodeName(SingleInstance(QStringLiteral("padwick")).LockPath());
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // Should a window come up after all, it is closed again.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (NoteWindow* window = RunningWindow()) {
            window->close();
        }
    });
    guard.start(20000);
    const int status = NoteApp().Run();
    ::close(fd);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(RunningWindow(), nullptr);
    ASSERT_EQ(presenter.messages.size(), 1);
    EXPECT_EQ(presenter.messages[0], "Padwick is already running.");
    EXPECT_FALSE(QFile::exists(SavePath())) << "nothing of the notes was touched";
}

TEST_F(NoteAppTest, ATerminationSignalEndsTheProgramEvenWhenNothingCanBeSaved) {
    SettingsStore().WriteCurrTool(SettingsStore::TOOL_HAND);
    QProcess* program = StartProgram();
    QDeadlineTimer patience(60000);
    while (SettingsStore().ReadCurrTool() != SettingsStore::TOOL_PEN && !patience.hasExpired() &&
           program->state() == QProcess::Running) {
        QTest::qWait(50);
    }
    ASSERT_EQ(program->state(), QProcess::Running) << program->readAllStandardError().constData();
    // A file where the data folder was: neither the index nor a page can be
    // written, and the folder cannot be made again.
    ASSERT_TRUE(QDir(SavePath()).removeRecursively());
    QFile blocker(SavePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    program->terminate();
    ASSERT_TRUE(program->waitForFinished(60000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
    const QString errors = QString::fromLocal8Bit(program->readAllStandardError());
    EXPECT_TRUE(errors.contains("The changes are not saved")) << errors.toStdString();
    EXPECT_TRUE(errors.contains("Not a directory")) << errors.toStdString();
}

// The real program over a named pipe in place of the index or of the page
// it shows at start: it runs on, where it waited for a writer for ever (and
// held its one-copy lock meanwhile), and leaves the pipe as it is.
TEST_F(NoteAppTest, ANamedPipeInPlaceOfADataFileDoesNotHoldTheProgramUp) {
    for (const QString& name : {QStringLiteral("/note.info"), QStringLiteral("/notefile0.dat")}) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(QDir(SavePath()).removeRecursively() && QDir().mkpath(SavePath()));
        QFile index(SavePath() + "/note.info");
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write(QByteArray("\x01\0\0\0\n", 5) + "0 0000-00-00 00:00:00 0000-00-00 00:00:00\n");
        index.close();
        SettingsStore().WriteRecentPage(1);
        const QByteArray path = QFile::encodeName(SavePath() + name);
        ASSERT_TRUE(QFile::remove(SavePath() + name) || !QFile::exists(SavePath() + name));
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);

        QProcess* program = StartProgram();
        // The running copy answers a later start from its event loop: one
        // that waits in the open of the pipe answers nobody.
        EXPECT_TRUE(SingleInstance(QStringLiteral("padwick")).NotifyRunning(60000))
            << program->readAllStandardError().constData();
        program->terminate();
        if (!program->waitForFinished(60000)) {
            ADD_FAILURE() << "the program did not end";
            program->kill();
            program->waitForFinished(30000);
        }
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program->exitCode(), 0);
        const QString errors = QString::fromLocal8Bit(program->readAllStandardError());
        if (name == QStringLiteral("/note.info")) {
            // Said when the program ends: the index it could not read is
            // kept, with the reason.
            EXPECT_TRUE(errors.contains("it is a named pipe, not a regular file"))
                << errors.toStdString();
        }
        struct stat status {};
        ASSERT_EQ(::lstat(path.constData(), &status), 0);
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the pipe was replaced";
    }
}
