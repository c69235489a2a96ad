// SPDX-License-Identifier: GPL-3.0-or-later
// The note window from the keyboard alone: the "@" menu, the commands' keys,
// and every dialog opened and finished with keys, after which the keys act on
// the page again. Each key goes where a real key press goes: to the window
// that has the keyboard focus, through its shortcuts first.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <functional>
#include <memory>

#include "AboutDialog.h"
#include "ConfigFolder.h"
#include "NoteExport.h"
#include "NoteWindow.h"
#include "RecordingRunAtTimeService.h"
#include "ReminderDialog.h"
#include "ReorderDialog.h"
#include "SettingDialog.h"
#include "SettingsStore.h"
#include "ToolPalette.h"
#include "WidgetMessagePresenter.h"

namespace {

// A key press where the keyboard focus is now.
void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWindow* target = QGuiApplication::focusWindow();
    ASSERT_NE(target, nullptr) << "no window has the keyboard focus";
    QTest::keyClick(target, key, modifiers);
}

// What the modal window that opened next was, and whether it closed.
struct ModalSeen {
    QString className;
    bool closed = false;
};

// Once a modal window has the keyboard focus, types `keys` into it. Queued
// before the key that opens it, whose handling runs the window's own loop.
std::shared_ptr<ModalSeen> WhenModalTyped(QList<Qt::Key> keys) {
    auto seen = std::make_shared<ModalSeen>();
    QTimer::singleShot(0, [seen, keys] {
        QWidget* modal = nullptr;
        const bool focused = QTest::qWaitFor([&modal] {
            modal = QApplication::activeModalWidget();
            return modal && modal->windowHandle() &&
                   QGuiApplication::focusWindow() == modal->windowHandle();
        });
        if (!focused) {
            ADD_FAILURE() << "no modal window got the keyboard focus";
            if (modal) {
                modal->close();
            }
            return;
        }
        seen->className = QString::fromLatin1(modal->metaObject()->className());
        const QPointer<QWidget> shown(modal);
        for (Qt::Key key : keys) {
            Type(key);
        }
        seen->closed = !shown || !shown->isVisible();
        if (!seen->closed) {
            // Ends the window, so that the test goes on to report it.
            shown->close();
        }
    });
    return seen;
}

// A window over a fresh settings hive and data folder with three notes, the
// second on show, so that Left and Right both turn the page; message boxes
// are real ones.
class NoteWindowKeyboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        saveDir = std::make_unique<QTemporaryDir>();
        SettingsStore().WriteSavePath(saveDir->path() + "/notes");
        previousPresenter = MessagePresenter::Install(&boxes);
        window = std::make_unique<NoteWindow>();
        window->SetWindowArea(QRect(0, 0, 320, 240));
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->OnCommand(NoteWindow::ID_NEW_NOTE);
        window->OnCommand(NoteWindow::ID_NEW_NOTE);
        window->OnCommand(NoteWindow::ID_PREVIOUS_PAGE);
        ASSERT_EQ(Current(), 1);
    }
    void TearDown() override {
        NoteExport::SetFileChooser(nullptr);
        if (window) {
            window->OnDestroy();
            window.reset();
        }
        MessagePresenter::Install(previousPresenter);
    }

    int Current() const { return window->GetNoteBook()->CurrentIndex(); }
    QMenu* Menu() const { return window->CommandBar()->findChild<QMenu*>("menu129"); }
    QString Active() const {
        QAction* active = Menu()->activeAction();
        return active ? active->text() : QString();
    }

    // F10, then Down until `text` is the active entry.
    void MenuTo(const QString& text) {
        ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_F10));
        ASSERT_TRUE(Menu()->isVisible()) << "F10 opens no menu";
        for (int step = 0; step < Menu()->actions().size() && Active() != text; ++step) {
            ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Down));
        }
        ASSERT_EQ(Active(), text);
    }

    // The keys are the page's: Right and Left turn it, and nothing else has
    // the focus in between.
    void ExpectPageKeys() {
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        const int before = Current();
        ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Right));
        EXPECT_EQ(Current(), before + 1) << "Right did not reach the page";
        ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Left));
        EXPECT_EQ(Current(), before) << "Left did not reach the page";
    }

    ConfigFolder config;
    std::unique_ptr<QTemporaryDir> saveDir;
    WidgetMessagePresenter boxes;
    MessagePresenter* previousPresenter = nullptr;
    RecordingRunAtTimeService scheduler;
    std::unique_ptr<NoteWindow> window;
};

}  // namespace

TEST_F(NoteWindowKeyboardTest, F10AndTheMenuKeyOpenTheMenuAtItsFirstEntry) {
    for (Qt::Key key : {Qt::Key_F10, Qt::Key_Menu}) {
        SCOPED_TRACE(QKeySequence(key).toString().toStdString());
        ASSERT_NO_FATAL_FAILURE(Type(key));
        ASSERT_TRUE(Menu()->isVisible());
        EXPECT_EQ(Active(), "About");
        // Down and Up step over the separator.
        ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Down));
        EXPECT_EQ(Active(), "New Note");
        ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Up));
        EXPECT_EQ(Active(), "About");
        // Escape closes the menu, not the window.
        ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Escape));
        EXPECT_FALSE(Menu()->isVisible());
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(Current(), 1);
        ExpectPageKeys();
    }
}

TEST_F(NoteWindowKeyboardTest, ReturnInTheMenuRunsTheActiveEntry) {
    ASSERT_NO_FATAL_FAILURE(MenuTo("New Note"));
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Return));
    EXPECT_FALSE(Menu()->isVisible());
    EXPECT_EQ(window->GetNoteBook()->Count(), 4);
    EXPECT_EQ(Current(), 3);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(NoteWindowKeyboardTest, CommandKeysAreShownInTheMenuAndRunTheirCommands) {
    struct Case {
        int id;
        QKeySequence key;
    };
    const Case cases[] = {
        {NoteWindow::ID_NEW_NOTE, QKeySequence(Qt::CTRL | Qt::Key_N)},
        {NoteWindow::ID_UNDO, QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {NoteWindow::ID_REDO, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {NoteWindow::ID_EXPORT_NOTE, QKeySequence(Qt::CTRL | Qt::Key_E)},
        {NoteWindow::ID_EXIT, QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {NoteWindow::ID_ABOUT, QKeySequence(Qt::Key_F1)},
    };
    for (const Case& c : cases) {
        QAction* action = window->CommandAction(c.id);
        ASSERT_NE(action, nullptr) << c.id;
        EXPECT_EQ(action->shortcut().toString().toStdString(), c.key.toString().toStdString())
            << action->text().toStdString();
        EXPECT_TRUE(action->isShortcutVisibleInContextMenu()) << action->text().toStdString();
    }

    // Ctrl+N: a new last note.
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_N, Qt::ControlModifier));
    EXPECT_EQ(window->GetNoteBook()->Count(), 4);
    EXPECT_EQ(Current(), 3);

    // F1: the about box, which Escape closes.
    auto about = WhenModalTyped({Qt::Key_Escape});
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_F1));
    EXPECT_EQ(about->className, "AboutDialog");
    EXPECT_TRUE(about->closed);

    // Ctrl+E: the file to export the note to is asked for.
    int asked = 0;
    NoteExport::SetFileChooser(
        [&asked](QWidget*, const QString&, const QString&, const QString&, QString*) {
            ++asked;
            return QString();
        });
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_E, Qt::ControlModifier));
    EXPECT_EQ(asked, 1);

    // Ctrl+Q: the window ends.
    QSignalSpy finished(window.get(), &QDialog::finished);
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Q, Qt::ControlModifier));
    EXPECT_EQ(finished.count(), 1);
}

struct DialogCase {
    const char* entry;         // in the menu
    const char* className;     // of the modal window it opens
    QList<Qt::Key> finishing;  // the keys that end it
};

class KeyboardDialogs : public NoteWindowKeyboardTest,
                        public ::testing::WithParamInterface<DialogCase> {};

TEST_P(KeyboardDialogs, OpenAndFinishFromTheKeyboardThenThePageHasTheKeys) {
    const DialogCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(MenuTo(QString::fromLatin1(c.entry)));
    auto seen = WhenModalTyped(c.finishing);
    ASSERT_NO_FATAL_FAILURE(Type(Qt::Key_Return));
    EXPECT_EQ(seen->className, c.className);
    EXPECT_TRUE(seen->closed) << "the keys did not finish it";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->GetNoteBook()->Count(), 3) << "the dialog was cancelled or left as it was";
    ExpectPageKeys();
}

INSTANTIATE_TEST_SUITE_P(
    NoteWindow, KeyboardDialogs,
    ::testing::Values(DialogCase{"About", "AboutDialog", {Qt::Key_Return}},
                      DialogCase{"About", "AboutDialog", {Qt::Key_Escape}},
                      DialogCase{"Move Note", "ReorderDialog", {Qt::Key_Return}},
                      DialogCase{"Move Note", "ReorderDialog", {Qt::Key_Escape}},
                      DialogCase{"Alarm...", "ReminderDialog", {Qt::Key_Return}},
                      DialogCase{"Alarm...", "ReminderDialog", {Qt::Key_Escape}},
                      DialogCase{"Tools...", "ToolPalette", {Qt::Key_Return}},
                      DialogCase{"Tools...", "ToolPalette", {Qt::Key_Escape}},
                      DialogCase{"Setting...", "SettingDialog", {Qt::Key_Return}},
                      DialogCase{"Setting...", "SettingDialog", {Qt::Key_Escape}},
                      DialogCase{"Clear Note", "QMessageBox", {Qt::Key_Escape}},
                      DialogCase{"Delete Note", "QMessageBox", {Qt::Key_Escape}},
                      DialogCase{"Revert to Saved", "QMessageBox", {Qt::Key_Return}},
                      DialogCase{"Export Note...", "QFileDialog", {Qt::Key_Escape}},
                      DialogCase{"Export All...", "QFileDialog", {Qt::Key_Escape}}),
    [](const ::testing::TestParamInfo<DialogCase>& info) {
        QString name = QString::fromLatin1(info.param.entry) + u'_' +
                       QKeySequence(info.param.finishing.last()).toString();
        name.remove(QRegularExpression(QStringLiteral("[^A-Za-z_]")));
        return name.toStdString();
    });
