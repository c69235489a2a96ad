// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <memory>

#include "ConfigFolder.h"
#include "NoteWindow.h"
#include "PageView.h"
#include "RecordingMessagePresenter.h"
#include "RecordingRunAtTimeService.h"
#include "SettingsStore.h"

namespace {

// Undo and redo on a window over a fresh settings hive and data folder, with
// input sent to the page as the mouse would send it.
class NoteWindowUndoTest : public ::testing::Test {
public:
    // The save path and size 3 are stored before the window is built, so that it starts from them.
    // The window keeps the settings it has taken, so a value written later would not reach it by
    // itself.
    void SetUp() override {
        SettingsStore().WriteSavePath(saveDir.path() + "/notes");
        SettingsStore().WriteSize(3);
        window = std::make_unique<NoteWindow>();
        window->SetWindowArea(QRect(0, 0, 160, 150));
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
    }
    // OnDestroy runs while the window is still whole, and the window goes before the fixture's
    // members do. The settings and the data folder therefore still exist for anything it saves on
    // the way out.
    void TearDown() override {
        window->OnDestroy();
        window.reset();
    }

    PageView* View() const { return window->GetPageView(); }
    // `button` is the one that caused the event, `buttons` those held once it has happened: a move
    // has no causing button, and a release no longer lists the left one. sendEvent delivers at
    // once, so a test can read the ink straight after the call.
    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        QMouseEvent event(type, QPointF(p), View()->mapToGlobal(QPointF(p)), button, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(View(), &event);
    }
    // Needs at least one point, since the first is read unconditionally. The release repeats the
    // last point, so the stroke ends where the last move left it.
    void Drag(int tool, std::initializer_list<QPoint> points) {
        // Tool constants count from 1 and the combo's rows from 0.
        window->ToolCombo()->setCurrentIndex(tool - 1);
        auto p = points.begin();
        Send(QEvent::MouseButtonPress, *p, Qt::LeftButton, Qt::LeftButton);
        for (++p; p != points.end(); ++p) {
            Send(QEvent::MouseMove, *p, Qt::NoButton, Qt::LeftButton);
        }
        Send(QEvent::MouseButtonRelease, *(points.end() - 1), Qt::LeftButton, Qt::NoButton);
    }
    // A failed ASSERT leaves only this helper; the test that called it carries on with the failure
    // recorded.
    void Command(int id) {
        QAction* action = window->CommandAction(id);
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled()) << id;
        action->trigger();
    }
    // Keys go to the page, which has the focus, as typed.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // Unlike Command, this does not ask whether the command is enabled, so tests can also
        // press a shortcut when there is nothing to undo or redo.
        QTest::keyClick(View(), key, modifiers);
    }
    void UndoKey() { Key(Qt::Key_Z, Qt::ControlModifier); }

    // Looks up the current page on every call, so after a page turn it gives the ink of the page
    // then open.
    QImage Ink() const { return window->CurrentPage()->InkDC()->SelectedBitmap()->ToImage(); }
    bool Enabled(int id) const { return window->CommandAction(id)->isEnabled(); }

    ConfigFolder config;
    QTemporaryDir saveDir;
    RecordingMessagePresenter presenter;
    RecordingRunAtTimeService scheduler;
    std::unique_ptr<NoteWindow> window;
};

// `make` has to alter the ink that is there, because the test asserts that the images before and
// after it differ.
struct InkChange {
    const char* name;
    std::function<void(NoteWindowUndoTest&)> make;
};

// The changes run one after another on the same page, each on top of what the previous one left.
const InkChange INK_CHANGES[] = {
    {"pen stroke",
     [](NoteWindowUndoTest& t) {
         // Ends at y 149, the last row of the window's 150.
         t.Drag(SettingsStore::TOOL_PEN, {{100, 20}, {120, 60}, {150, 149}});
     }},
    {"eraser stroke",
     [](NoteWindowUndoTest& t) {
         // Runs along the line drawn from (10, 40) to (140, 48) before each change, so there is
         // ink to erase, and ends in the last column.
         t.Drag(SettingsStore::TOOL_ERASER, {{5, 40}, {60, 42}, {159, 45}});
     }},
    {"hand move",
     [](NoteWindowUndoTest& t) {
         // From press to release the hand goes 45 pixels right and 30 up.
         t.Drag(SettingsStore::TOOL_HAND, {{50, 50}, {70, 40}, {95, 20}});
     }},
    {"Clear Note", [](NoteWindowUndoTest& t) { t.Command(NoteWindow::ID_CLEAR_NOTE); }},
};

}  // namespace

TEST_F(NoteWindowUndoTest, KeysAndMenuUndoAndRedoEachInkChangeExactly) {
    for (const InkChange& change : INK_CHANGES) {
        SCOPED_TRACE(change.name);
        // Gives the eraser, the hand and Clear Note something to work on. It is a step of its own
        // in the history, so one undo must stop at `before` and not go past it.
        Drag(SettingsStore::TOOL_PEN, {{10, 40}, {80, 44}, {140, 48}});
        const QImage before = Ink();
        change.make(*this);
        const QImage after = Ink();
        ASSERT_NE(before, after);
        EXPECT_TRUE(Enabled(NoteWindow::ID_UNDO));
        EXPECT_FALSE(Enabled(NoteWindow::ID_REDO));

        // The strokes have left the page dirty; clearing the flag here shows that the undo sets it
        // itself.
        window->CurrentPage()->SetDirty(false);
        UndoKey();
        EXPECT_EQ(Ink(), before);
        EXPECT_TRUE(window->CurrentPage()->IsDirty());
        EXPECT_TRUE(Enabled(NoteWindow::ID_REDO));
        // The screen shows what the ink now holds.
        QImage shown = View()->Shown();
        // Draws the page afresh from its ink over the view. Had the undo changed the ink without
        // repainting, this picture would differ from the one taken just before.
        window->CurrentPage()->Render(View()->GetDC().get());
        EXPECT_EQ(shown, View()->Shown());

        // Redo has two shortcuts, Ctrl+Shift+Z and Ctrl+Y. Undos and redos stay paired from here
        // on, so each round ends with the change in place.
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(Ink(), after);
        Command(NoteWindow::ID_UNDO);
        EXPECT_EQ(Ink(), before);
        Key(Qt::Key_Y, Qt::ControlModifier);
        EXPECT_EQ(Ink(), after);
        Command(NoteWindow::ID_UNDO);
        Command(NoteWindow::ID_REDO);
        EXPECT_EQ(Ink(), after);
    }
    // One message about clearing in the whole test: undoing and redoing Clear Note does not ask
    // again.
    EXPECT_TRUE(presenter.messages.filter("Clear").size() == 1);
}

TEST_F(NoteWindowUndoTest, MenuItemsComeAfterExitAndAreGreyedWhenThereIsNothingToDo) {
    QMenu* menu = window->CommandBar()->findChild<QMenu*>("menu129");
    ASSERT_NE(menu, nullptr);
    QStringList items;
    // Separators are listed as empty strings, which is how the expected list below spells the one
    // between Exit and Undo.
    for (QAction* action : menu->actions()) {
        items << (action->isSeparator() ? QString() : action->text());
    }
    const int exit = static_cast<int>(items.indexOf("Exit"));
    // indexOf gives -1 when there is no such item, which must not be used as a start for mid.
    ASSERT_GE(exit, 0);
    EXPECT_EQ(items.mid(exit, 4), QStringList({"Exit", "", "Undo", "Redo"}));

    EXPECT_FALSE(Enabled(NoteWindow::ID_UNDO));
    EXPECT_FALSE(Enabled(NoteWindow::ID_REDO));
    // The shortcut with an empty history must do nothing, and must not leave a step behind.
    UndoKey();
    EXPECT_FALSE(Enabled(NoteWindow::ID_UNDO));

    Drag(SettingsStore::TOOL_PEN, {{10, 40}, {80, 44}});
    EXPECT_TRUE(Enabled(NoteWindow::ID_UNDO));
    EXPECT_FALSE(Enabled(NoteWindow::ID_REDO));
    UndoKey();
    EXPECT_FALSE(Enabled(NoteWindow::ID_UNDO));
    EXPECT_TRUE(Enabled(NoteWindow::ID_REDO));

    // A new change ends what could be redone.
    const QImage none = Ink();
    Drag(SettingsStore::TOOL_PEN, {{20, 90}, {30, 95}});
    EXPECT_TRUE(Enabled(NoteWindow::ID_UNDO));
    EXPECT_FALSE(Enabled(NoteWindow::ID_REDO));
    // Must have no effect. If it brought the first stroke back, the single undo after it would not
    // end at `none`.
    Key(Qt::Key_Y, Qt::ControlModifier);
    UndoKey();
    EXPECT_EQ(Ink(), none);
    EXPECT_FALSE(Enabled(NoteWindow::ID_UNDO));
}

TEST_F(NoteWindowUndoTest, EachNoteKeepsItsOwnHistoryAcrossPageTurnsAndUndoIsSaved) {
    // Taken before any stroke, as the reference for an empty page in both notes.
    const QImage blank = Ink();
    Drag(SettingsStore::TOOL_PEN, {{10, 40}, {80, 44}});
    const QImage first = Ink();

    Command(NoteWindow::ID_NEW_NOTE);
    ASSERT_EQ(window->GetNoteBook()->CurrentIndex(), 1);
    EXPECT_FALSE(Enabled(NoteWindow::ID_UNDO));
    UndoKey();
    EXPECT_EQ(Ink(), blank) << "the first note's step reached the second";
    Drag(SettingsStore::TOOL_PEN, {{30, 100}, {90, 120}});
    const QImage second = Ink();

    // Back to the first note, read from its file: its step is still there.
    Command(NoteWindow::ID_FIRST_PAGE);
    EXPECT_EQ(Ink(), first);
    // The page is clean because it was just read, yet its undo is enabled: the history outlives
    // the page's ink in memory.
    EXPECT_FALSE(window->CurrentPage()->IsDirty());
    EXPECT_TRUE(Enabled(NoteWindow::ID_UNDO));
    UndoKey();
    EXPECT_EQ(Ink(), blank);
    EXPECT_FALSE(Enabled(NoteWindow::ID_UNDO));

    // The undone state is what the page turn saves.
    Command(NoteWindow::ID_NEXT_PAGE);
    EXPECT_EQ(Ink(), second);
    EXPECT_TRUE(Enabled(NoteWindow::ID_UNDO));
    Command(NoteWindow::ID_FIRST_PAGE);
    // The blank page comes from the file now, and the redo step still fits it.
    EXPECT_EQ(Ink(), blank);
    EXPECT_TRUE(Enabled(NoteWindow::ID_REDO));
    Key(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(Ink(), first);
}

TEST_F(NoteWindowUndoTest, DeletingANoteDropsTheHistoriesOfTheNotesThatMoveUp) {
    for (int note = 0; note < 3; ++note) {
        if (note > 0) {
            Command(NoteWindow::ID_NEW_NOTE);
        }
        // Each note gets its line at another height: y 20 to 30, 50 to 60 and 80 to 90.
        Drag(SettingsStore::TOOL_PEN, {{10, 20 + 30 * note}, {80, 30 + 30 * note}});
    }
    // Goes from the third note to the second, so the deletion takes the middle one and just one
    // note moves up.
    Command(NoteWindow::ID_PREVIOUS_PAGE);
    Command(NoteWindow::ID_DELETE_NOTE);
    ASSERT_EQ(window->GetNoteBook()->Count(), 2);
    ASSERT_EQ(window->GetNoteBook()->CurrentIndex(), 1);
    // The former third note is now the second; the deleted note's step does
    // not follow it there.
    const QImage third = Ink();
    EXPECT_FALSE(Enabled(NoteWindow::ID_UNDO));
    UndoKey();
    EXPECT_EQ(Ink(), third);
    // The first note lies before the deleted one, keeps its index and so keeps its history.
    Command(NoteWindow::ID_FIRST_PAGE);
    EXPECT_TRUE(Enabled(NoteWindow::ID_UNDO));
    // Asked by index while the first note is open, so this looks at the stored history and not at
    // the state of the menu.
    EXPECT_EQ(window->GetInkHistory().UndoCount(1), 0);
}
