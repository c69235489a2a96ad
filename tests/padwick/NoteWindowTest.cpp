// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QScreen>
#include <QSignalSpy>
#include <QTabletEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

#include "ConfigFolder.h"
#include "IndexFile.h"
#include "NoteWindow.h"
#include "PageView.h"
#include "RecordingMessagePresenter.h"
#include "RecordingRunAtTimeService.h"
#include "SettingsStore.h"

namespace {

// A fresh settings hive and data folder for each window.
class NoteWindowTest : public ::testing::Test {
protected:
    // The path has to be stored before a window is made, as the window takes its data folder from
    // the settings. Each SettingsStore here is a temporary: what it writes is kept outside the
    // object and seen by the next one.
    void SetUp() override {
        saveDir = std::make_unique<QTemporaryDir>();
        SettingsStore().WriteSavePath(SavePath());
    }
    // Ends a window that a failed assertion left open, while the presenter and the scheduler still
    // exist.
    void TearDown() override { window.reset(); }

    // A folder inside the temporary one, not made by SetUp. The window has to create it, and a
    // test can remove it or put a file in its place without touching the temporary folder itself.
    QString SavePath() const { return saveDir->path() + "/notes"; }

    // The area has to be set before OnInitDialog; a window started without one takes the full
    // screen. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
    // value. Opening again replaces the window without calling OnDestroy, so tests that look at
    // stored state call Close() first.
    NoteWindow& Open(const QRect& area = QRect(0, 0, 160, 150)) {
        window = std::make_unique<NoteWindow>();
        window->SetWindowArea(area);
        EXPECT_TRUE(window->OnInitDialog());
        window->show();
        return *window;
    }
    // Runs the window's own ending and then destroys it. The pointer is null afterwards, so a test
    // reads the window's state before this call or after the next Open().
    void Close() {
        window->OnDestroy();
        window.reset();
    }

    PageView* View() const { return window->GetPageView(); }

    // Delivers the event straight to the page view and returns when it has been handled, so the
    // effect can be checked on the next line. The command bar lying over the page cannot take the
    // event. "button" is the one that changed, "buttons" those held after the change: a press
    // includes its own button, a release does not.
    void Send(QEvent::Type type, int x, int y, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local(x, y);
        QMouseEvent event(type, local, View()->mapToGlobal(local), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(View(), &event);
    }
    void Press(int x, int y) {
        Send(QEvent::MouseButtonPress, x, y, Qt::LeftButton, Qt::LeftButton);
    }
    void Move(int x, int y, Qt::MouseButtons buttons = Qt::LeftButton) {
        Send(QEvent::MouseMove, x, y, Qt::NoButton, buttons);
    }
    void Release(int x, int y) {
        Send(QEvent::MouseButtonRelease, x, y, Qt::LeftButton, Qt::NoButton);
    }
    // Presses at the first point, moves through the others and releases at the last, so the list
    // must not be empty. {10, 80}, {30, 80}, {50, 80} gives a press at 10, moves to 30 and 50 and
    // a release at 50. With one point there is no move, just a tap.
    void Stroke(std::initializer_list<QPoint> points) {
        auto p = points.begin();
        Press(p->x(), p->y());
        for (++p; p != points.end(); ++p) {
            Move(p->x(), p->y());
        }
        const QPoint last = *(points.end() - 1);
        Release(last.x(), last.y());
    }
    // Keys go to the window, unlike the stylus events, which go to the page view.
    void Key(int key) { QTest::keyClick(window.get(), static_cast<Qt::Key>(key)); }

    // Reads the ink layer alone, where KeyColour means that there is no ink. Shown() reads what
    // the view displays, with the paper, the page number box and the alarm picture in it. A test
    // needs both to tell a drawing fault from a display fault.
    COLORREF Ink(int x, int y) const { return window->CurrentPage()->InkDC()->GetPixel(x, y); }
    COLORREF Shown(int x, int y) const { return View()->ShownPixel(x, y); }
    int InkCount() const {
        int count = 0;
        for (int y = 0; y < window->PageHeight(); ++y) {
            for (int x = 0; x < window->PageWidth(); ++x) {
                // The comparison adds 1 for each pixel that holds ink of whatever colour.
                count += Ink(x, y) != KeyColour;
            }
        }
        return count;
    }
    // Goes through the selector as a user's choice would. Tools count from 1 and the entries from
    // 0, so tool 2, the pen, is entry 1.
    void SetTool(int tool) { window->ToolCombo()->setCurrentIndex(tool - 1); }

    ConfigFolder config;
    std::unique_ptr<QTemporaryDir> saveDir;
    // Keeps the texts and captions it is given and replies to each question with its answer
    // member, so no test waits for a user.
    RecordingMessagePresenter presenter;
    RecordingRunAtTimeService scheduler;
    // Declared last and so destroyed first, before the services and folders it works with.
    std::unique_ptr<NoteWindow> window;
};

}  // namespace

TEST_F(NoteWindowTest, FirstRunDefaults) {
    Open();
    EXPECT_EQ(window->CurrentTool(), SettingsStore::TOOL_PEN);
    EXPECT_EQ(window->ToolCombo()->currentText(), "Pen");
    EXPECT_EQ(window->InkColour(), 0xFFFFFFu) << "ink 9, white";
    EXPECT_EQ(window->SizeIndex(), 1);
    EXPECT_EQ(window->NoteColourIndex(), 3);
    EXPECT_EQ(window->Opacity(), 80);
    EXPECT_EQ(window->PageNumberPosition(), 1);
    // The default is read through the store as well: tool 2 is the pen.
    EXPECT_EQ(SettingsStore().ReadCurrTool(), 2);
    EXPECT_EQ(window->GetNoteBook()->Count(), 1);
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 0);
    EXPECT_FALSE(window->CurrentPage()->IsDirty());
    EXPECT_TRUE(QDir(SavePath()).exists()) << "the data folder is made";
    // Offscreen there is no screen picture: white paper tinted 80 % orange.
    const COLORREF paper = window->Paper()->BackgroundBitmap()->Pixel(3, 3);
    // At 80 % a channel is a fifth of white plus four fifths of the tint, cut to a whole number:
    // 51 + 101.6 gives 152 for green and 51 + 0 gives 51 for blue. Red is 255 in both and stays
    // 255.
    EXPECT_EQ(paper, MakeColour(255, static_cast<int>(255 * 0.2 + 127 * 0.8),
                                static_cast<int>(255 * 0.2 + 0 * 0.8)));
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.join("\n").toStdString();
}

TEST_F(NoteWindowTest, CommandBarHasTheMenuToolsAndButtons) {
    Open();
    // An empty text stands for a separator.
    QStringList expected = {
        "About",           "",         "New Note", "Clear Note", "Delete Note", "", "Move Note",
        "Revert to Saved", "Alarm...", "",         "Tools...",   "Setting...",  "", "Exit"};
    expected.append({"", "Undo", "Redo"});
    expected.append({"", "Export Note...", "Export All..."});
    // The menu is looked up by its object name. A null result has to stop the test, since the
    // actions are read from it below.
    QMenu* menu = window->CommandBar()->findChild<QMenu*>("menu129");
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* action : menu->actions()) {
        // A null string equals an empty one in Qt, so separators match the "" entries whatever
        // text they carry.
        items << (action->isSeparator() ? QString() : action->text());
    }
    EXPECT_EQ(items, expected);
    EXPECT_EQ(window->ToolCombo()->count(), 3);
    for (int id :
         {NoteWindow::ID_TOOLS_BUTTON, NoteWindow::ID_FIRST_PAGE, NoteWindow::ID_PREVIOUS_PAGE,
          NoteWindow::ID_NEXT_PAGE, NoteWindow::ID_LAST_PAGE, NoteWindow::ID_NEW_NOTE_BUTTON}) {
        QAction* action = window->CommandAction(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_FALSE(action->toolTip().isEmpty());
        EXPECT_FALSE(action->icon().isNull());
    }
}

// The count and the rectangle together describe the dot. Size 4 leaves 21 pixels in a 5 × 5
// rectangle of 25, so it is not a full square, which neither number would tell alone.
struct SizeCase {
    int size;
    int pixels;  // ink pixels a single tap at (40, 40) leaves
    QRect box;   // and the rectangle they fill
};

class PenSizes : public NoteWindowTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(PenSizes, ATapAndAStrokeLandInTheInkLayerInTheInkColour) {
    // Settings are written before Open(), because the window picks them up as it starts.
    SettingsStore().WriteSize(GetParam().size);
    SettingsStore().WriteInk(1);  // red
    Open();
    ASSERT_EQ(window->SizeIndex(), GetParam().size);
    Press(40, 40);
    Release(40, 40);
    EXPECT_EQ(InkCount(), GetParam().pixels);
    // Starts as a null rectangle; uniting it with the first ink pixel gives that pixel, and each
    // further one widens it. The search covers 30 to 49 each way, while InkCount() above has
    // already counted the whole page.
    QRect box;
    for (int y = 30; y < 50; ++y) {
        for (int x = 30; x < 50; ++x) {
            if (Ink(x, y) != KeyColour) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    EXPECT_EQ(box, GetParam().box);
    // Red is the low byte of a COLORREF, so this is full red and not blue.
    EXPECT_EQ(Ink(40, 40), 0x0000FFu);
    EXPECT_EQ(Shown(40, 40), 0x0000FFu) << "on screen after stylus up";
    EXPECT_TRUE(window->CurrentPage()->IsDirty());

    Stroke({{10, 80}, {30, 80}, {50, 80}});
    // The stroke has points at 10, 30 and 50 only. Each column between them must be inked too, so
    // the points have to be joined by lines.
    for (int x = 10; x <= 50; ++x) {
        EXPECT_EQ(Ink(x, 80), 0x0000FFu) << x;
    }
}

// Columns covered by a tap at 40: size 1 covers 40, size 2 covers 39 to 40, size 3 covers 39 to 41
// and size 4 covers 38 to 42. The rows are the same.
INSTANTIATE_TEST_SUITE_P(NoteWindow, PenSizes,
                         ::testing::Values(SizeCase{1, 1, QRect(40, 40, 1, 1)},
                                           // (x, y) is the lower-right pixel of the 2 × 2 block
                                           SizeCase{2, 4, QRect(39, 39, 2, 2)},
                                           SizeCase{3, 9, QRect(39, 39, 3, 3)},
                                           SizeCase{4, 21, QRect(38, 38, 5, 5)}));

TEST_F(NoteWindowTest, StrokeIsOnScreenBeforeStylusUp) {
    SettingsStore().WriteInk(7);  // black
    Open();
    Press(20, 20);
    Move(60, 20);
    // Column 40 lies between the press and the move, so it is part of the joining line. Both
    // checks come before Release() because the point is what is visible during the stroke.
    EXPECT_EQ(Shown(40, 20), 0u) << "drawn directly on the screen";
    EXPECT_EQ(Ink(40, 20), 0u);
    Release(60, 20);
}

TEST_F(NoteWindowTest, MoveWithoutTheLeftButtonDrawsNothing) {
    SettingsStore().WriteInk(7);
    Open();
    Press(20, 20);
    Release(20, 20);
    // One pixel, the dot of a size 1 tap. The second press adds another, and neither move may add
    // more.
    const int before = InkCount();
    Move(60, 60, Qt::NoButton);  // after stylus up
    Press(20, 30);
    Move(60, 30, Qt::RightButton);  // left button not held
    EXPECT_EQ(InkCount(), before + 1) << "only the dot of the press";
}

TEST_F(NoteWindowTest, EraserClearsTheSquareAndShowsThePaper) {
    SettingsStore().WriteSize(4);
    SettingsStore().WriteInk(7);
    Open();
    // Lines two rows apart drawn with a pen five pixels high overlap into a solid block, so each
    // pixel the eraser clears was inked before.
    for (int y = 30; y < 60; y += 2) {
        Stroke({{20, y}, {80, y}});
    }
    SetTool(SettingsStore::TOOL_ERASER);
    // The eraser clears a 10 × 10 square from five pixels before the point to four after it:
    // columns 45 to 54 and rows 40 to 49.
    Press(50, 45);
    Release(50, 45);
    for (int y = 40; y <= 49; ++y) {
        for (int x = 45; x <= 54; ++x) {
            ASSERT_EQ(Ink(x, y), KeyColour) << x << "," << y;
            ASSERT_EQ(Shown(x, y), window->Paper()->BackgroundBitmap()->Pixel(x, y));
        }
    }
    // The columns next to the square on both sides keep their ink, which fixes its width exactly.
    EXPECT_EQ(Ink(44, 45), 0u);
    EXPECT_EQ(Ink(55, 45), 0u);
    // Dragging the eraser clears along its path.
    Stroke({{25, 35}, {25, 55}});
    // At the two ends the square reaches rows 30 to 39 and 50 to 59. Row 45 is in neither, so it
    // is cleared only if the eraser also works between the points.
    EXPECT_EQ(Ink(25, 45), KeyColour);
}

TEST_F(NoteWindowTest, HandDragMovesTheInkWithWrapAround) {
    SettingsStore().WriteInk(7);
    Open();
    const int W = window->PageWidth();
    Press(W - 3, 20);
    Release(W - 3, 20);
    Press(5, 40);
    Release(5, 40);
    // Drawing the dots marked the page as changed. Clearing the mark makes the last check depend
    // on the drag alone.
    window->CurrentPage()->SetDirty(false);
    SetTool(SettingsStore::TOOL_HAND);
    // Two moves of 5 add up to a shift of 10. The dot at 5 goes to 15, and the one at W - 3 goes
    // to W + 7, which wraps to 7.
    Stroke({{50, 50}, {55, 50}, {60, 50}});
    EXPECT_EQ(Ink(15, 40), 0u);
    EXPECT_EQ(Ink(5, 40), KeyColour);
    EXPECT_EQ(Ink(7, 20), 0u) << "what left the right edge came back at the left";
    // Two dots before and two after: the wrap neither loses nor doubles a pixel.
    EXPECT_EQ(InkCount(), 2);
    EXPECT_TRUE(window->CurrentPage()->IsDirty());
}

TEST_F(NoteWindowTest, TurningPagesSavesThePageLeftAndLoadsTheNext) {
    SettingsStore().WriteInk(7);
    Open();
    Stroke({{10, 10}, {30, 10}});
    window->OnCommand(NoteWindow::ID_NEW_NOTE);
    EXPECT_EQ(window->GetNoteBook()->Count(), 2);
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 1);
    // Leaving a changed page writes it at once, without waiting for the close. The number in the
    // file name is the note's index, counted from 0.
    EXPECT_TRUE(QFile::exists(SavePath() + "/notefile0.dat"));
    EXPECT_EQ(InkCount(), 0);
    EXPECT_TRUE(window->IsPageNumberShown());
    Stroke({{10, 50}, {30, 50}});
    Key(Qt::Key_Left);
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 0);
    EXPECT_TRUE(QFile::exists(SavePath() + "/notefile1.dat"));
    EXPECT_EQ(Ink(20, 10), 0u);
    // The stroke at row 50 belongs to the other note. Finding it here would mean that the page was
    // loaded over the old ink.
    EXPECT_EQ(Ink(20, 50), KeyColour);
    Key(Qt::Key_Left);
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 0) << "stops at the first";
    window->OnCommand(NoteWindow::ID_LAST_PAGE);
    EXPECT_EQ(Ink(20, 50), 0u);
    Key(Qt::Key_Right);
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 1) << "stops at the last";
    window->OnCommand(NoteWindow::ID_FIRST_PAGE);
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 0);
}

TEST_F(NoteWindowTest, PageNumberBoxGoesAfterTheTimer) {
    Open();
    window->OnCommand(NoteWindow::ID_NEW_NOTE);
    ASSERT_TRUE(window->IsPageNumberShown());
    EXPECT_EQ(Shown(0, 0), 0u) << "black frame of the box";
    // Called directly so that this test need not wait for the timer, which has a test of its own
    // below.
    window->HidePageNumber();
    EXPECT_FALSE(window->IsPageNumberShown());
    EXPECT_EQ(Shown(0, 0), window->Paper()->BackgroundBitmap()->Pixel(0, 0));
}

// A command that asks first, and the answer the presenter gives to it.
struct ConfirmCase {
    int command;
    int answer;
};

class Confirmations : public NoteWindowTest, public ::testing::WithParamInterface<ConfirmCase> {};

// Each command meets the same state: note 0 has a saved stroke at row 10, and note 1, the current
// one, has a saved stroke at row 20 and an unsaved one at row 30. The three rows tell clearing,
// deleting and reverting apart.
TEST_P(Confirmations, NoChangesNothingYesDoesTheCommand) {
    SettingsStore().WriteInk(7);
    Open();
    Stroke({{10, 10}, {30, 10}});
    window->OnCommand(NoteWindow::ID_NEW_NOTE);
    Stroke({{10, 20}, {30, 20}});
    window->OnCommand(NoteWindow::ID_FIRST_PAGE);
    window->OnCommand(NoteWindow::ID_NEXT_PAGE);  // note 1 saved with its stroke
    Stroke({{10, 30}, {30, 30}});                 // and changed again
    // Set after the preparation, and the lists are emptied, so that the one message counted below
    // comes from the command under test.
    presenter.answer = GetParam().answer;
    presenter.messages.clear();
    presenter.captions.clear();
    window->OnCommand(GetParam().command);
    ASSERT_EQ(presenter.messages.size(), 1);
    // "Revert to Saved" asks without a caption of its own.
    EXPECT_EQ(presenter.captions[0],
              GetParam().command == NoteWindow::ID_REVERT ? QString() : QStringLiteral("Confirm"));
    NoteBook* book = window->GetNoteBook();
    const bool yes = GetParam().answer == MessagePresenter::IDYES;
    switch (GetParam().command) {
        case NoteWindow::ID_CLEAR_NOTE:
            EXPECT_EQ(presenter.messages[0], "Clear current note?");
            // Yes leaves no ink at all; no must leave some.
            EXPECT_EQ(InkCount() == 0, yes);
            EXPECT_EQ(book->Count(), 2);
            break;
        case NoteWindow::ID_DELETE_NOTE:
            EXPECT_EQ(presenter.messages[0], "Delete current note?");
            EXPECT_EQ(book->Count(), yes ? 1 : 2);
            // Note 1 was the last of two, so deleting it makes note 0 current. Its row 10 was
            // never drawn on note 1, which shows that the page was really loaded.
            EXPECT_EQ(book->CurrentIndex(), yes ? 0 : 1);
            EXPECT_EQ(Ink(20, 10), yes ? 0u : KeyColour) << "the new last note is shown";
            EXPECT_EQ(QFile::exists(SavePath() + "/notefile1.dat"), !yes);
            break;
        case NoteWindow::ID_REVERT:
            EXPECT_EQ(presenter.messages[0], "Undo all document changes?");
            // The saved stroke is there whichever answer is given. Only the unsaved one below
            // depends on it.
            EXPECT_EQ(Ink(20, 20), 0u);
            EXPECT_EQ(Ink(20, 30), yes ? KeyColour : 0u);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    NoteWindow, Confirmations,
    ::testing::Values(ConfirmCase{NoteWindow::ID_CLEAR_NOTE, MessagePresenter::IDNO},
                      ConfirmCase{NoteWindow::ID_CLEAR_NOTE, MessagePresenter::IDYES},
                      ConfirmCase{NoteWindow::ID_DELETE_NOTE, MessagePresenter::IDNO},
                      ConfirmCase{NoteWindow::ID_DELETE_NOTE, MessagePresenter::IDYES},
                      ConfirmCase{NoteWindow::ID_REVERT, MessagePresenter::IDNO},
                      ConfirmCase{NoteWindow::ID_REVERT, MessagePresenter::IDYES}));

TEST_F(NoteWindowTest, DeleteOfTheOnlyNoteClearsIt) {
    SettingsStore().WriteInk(7);
    Open();
    Stroke({{10, 10}, {30, 10}});
    // The presenter's preset answer lets the deletion go ahead. The book keeps one note, so the
    // count stays at 1 and the ink goes.
    window->OnCommand(NoteWindow::ID_DELETE_NOTE);
    EXPECT_EQ(window->GetNoteBook()->Count(), 1);
    EXPECT_EQ(InkCount(), 0);
}

TEST_F(NoteWindowTest, RevertOfANewUnsavedNoteKeepsTheInk) {
    SettingsStore().WriteInk(7);
    Open();
    window->OnCommand(NoteWindow::ID_NEW_NOTE);
    Stroke({{10, 10}, {30, 10}});
    // The new note has not been saved, so there is no stored page to go back to, and the ink drawn
    // on it must not be lost.
    window->OnCommand(NoteWindow::ID_REVERT);
    EXPECT_EQ(Ink(20, 10), 0u);
}

TEST_F(NoteWindowTest, UpAndDownKeysStepThroughTheToolsAndStopAtTheEnds) {
    Open();
    // Starts from the pen, the middle tool. The repeated key at each end shows that the selection
    // stays there and does not wrap round.
    const struct {
        int key;
        const char* tool;
    } steps[] = {{Qt::Key_Up, "Hand"},     {Qt::Key_Up, "Hand"},     {Qt::Key_Down, "Pen"},
                 {Qt::Key_Down, "Eraser"}, {Qt::Key_Down, "Eraser"}, {Qt::Key_Up, "Pen"}};
    for (const auto& step : steps) {
        Key(step.key);
        EXPECT_EQ(window->ToolCombo()->currentText(), step.tool);
    }
}

TEST_F(NoteWindowTest, UpAndDownStepFromTheToolChosenInTheSelector) {
    Open();
    Press(20, 20);  // the last stylus event saw the pen
    Release(20, 20);
    const struct {
        int chosen;  // with the mouse, in the selector
        int key;
        const char* tool;
    } cases[] = {{SettingsStore::TOOL_ERASER, Qt::Key_Up, "Pen"},
                 {SettingsStore::TOOL_HAND, Qt::Key_Down, "Pen"},
                 {SettingsStore::TOOL_ERASER, Qt::Key_Down, "Eraser"},
                 {SettingsStore::TOOL_HAND, Qt::Key_Up, "Hand"}};
    // Were the step taken from the pen that the last stylus event saw, the first case would end at
    // Hand and the second at Eraser, not at Pen. The last two cases check that the ends hold for a
    // tool chosen this way too.
    for (const auto& c : cases) {
        SetTool(c.chosen);
        Key(c.key);
        EXPECT_EQ(window->ToolCombo()->currentText(), c.tool) << c.chosen << " " << c.key;
        EXPECT_EQ(window->CurrentTool(), window->ToolCombo()->currentIndex() + 1);
    }
}

TEST_F(NoteWindowTest, StoredSizeOutOfRangeGivesSizeOne) {
    // Two values below the range and one just above it, as sizes run from 1 to 4. Each pass closes
    // its window so that the next one starts from the new setting.
    for (int stored : {0, -1, 5}) {
        SettingsStore().WriteSize(stored);
        Open();
        EXPECT_EQ(window->SizeIndex(), 1) << stored;
        Close();
    }
}

// One way for the user to end the window. The name becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct EndCase {
    const char* name;
    std::function<void(NoteWindow&)> end;
};

class WindowEnds : public NoteWindowTest, public ::testing::WithParamInterface<EndCase> {};

// The window ends on the second of three notes with an unsaved stroke, so the page, the index and
// the recent page each have something to store that differs from a fresh start.
TEST_P(WindowEnds, WriteRecentPageIndexAndTheChangedPage) {
    SettingsStore().WriteInk(7);
    Open();
    window->OnCommand(NoteWindow::ID_NEW_NOTE);
    window->OnCommand(NoteWindow::ID_NEW_NOTE);
    window->OnCommand(NoteWindow::ID_PREVIOUS_PAGE);
    Stroke({{10, 10}, {30, 10}});
    GetParam().end(*window);
    // The ending hides the window but leaves the object in place. Close() destroys it afterwards.
    EXPECT_FALSE(window->isVisible());
    Close();
    // Stored counting from 1: index 1 is page 2.
    EXPECT_EQ(SettingsStore().ReadRecentPage(), 2);
    EXPECT_TRUE(QFile::exists(SavePath() + "/note.info"));
    EXPECT_TRUE(QFile::exists(SavePath() + "/notefile1.dat"));

    Open();
    EXPECT_EQ(window->GetNoteBook()->Count(), 3);
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 1) << "the recent page";
    EXPECT_EQ(Ink(20, 10), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    NoteWindow, WindowEnds,
    ::testing::Values(EndCase{"Exit", [](NoteWindow& w) { w.OnCommand(NoteWindow::ID_EXIT); }},
                      EndCase{"CloseRequest", [](NoteWindow& w) { w.close(); }},
                      EndCase{"Escape", [](NoteWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
                      EndCase{"Enter", [](NoteWindow& w) { QTest::keyClick(&w, Qt::Key_Return); }}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST_F(NoteWindowTest, TabletPenDrawsOnceAndItsMouseDuplicateIsIgnored) {
    SettingsStore().WriteInk(7);
    Open();
    // The test needs a device of its own, because the device is what marks a mouse event as coming
    // from the pen.
    const QPointingDevice pen(
        QStringLiteral("pen"), 77, QInputDevice::DeviceType::Stylus,
        QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 3);
    auto tablet = [&](QEvent::Type type, int x, int y, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
        const QPointF local(x, y);
        QTabletEvent event(type, &pen, local, View()->mapToGlobal(local), 0.5, 0, 0, 0, 0, 0,
                           Qt::NoModifier, button, buttons);
        QApplication::sendEvent(View(), &event);
        // Acceptance matters: Qt makes up mouse events for a tablet event that nobody accepted.
        EXPECT_TRUE(event.isAccepted());
    };
    tablet(QEvent::TabletPress, 20, 30, Qt::LeftButton, Qt::LeftButton);
    tablet(QEvent::TabletMove, 40, 30, Qt::NoButton, Qt::LeftButton);
    tablet(QEvent::TabletRelease, 40, 30, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Ink(30, 30), 0u);
    // The mouse events Qt makes up from the same pen are not drawn again.
    const QPointF local(20, 60);
    // Send() names no device, but these events carry the pen. Row 60 is untouched by the tablet
    // stroke, so ink there could only come from them.
    QMouseEvent press(QEvent::MouseButtonPress, local, View()->mapToGlobal(local), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier, &pen);
    QApplication::sendEvent(View(), &press);
    QMouseEvent move(QEvent::MouseMove, QPointF(40, 60), View()->mapToGlobal(QPointF(40, 60)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier, &pen);
    QApplication::sendEvent(View(), &move);
    EXPECT_EQ(Ink(30, 60), KeyColour);
    EXPECT_EQ(Ink(20, 60), KeyColour);
}

TEST_F(NoteWindowTest, PendingReminderShowsTheAlarmPictureBesideTheNumber) {
    Open();
    NoteInfo reminder;
    reminder.SetState(ALARM);
    // A date far ahead keeps the reminder pending whenever the test is run.
    reminder.SetAlarmDate(2099, 1, 1);
    reminder.SetAlarmTime(9, 0);
    window->GetNoteBook()->SetCurrentReminder(reminder);
    // The book has one note, so the page does not change, but the command still brings up the
    // number and the picture with it.
    window->OnCommand(NoteWindow::ID_FIRST_PAGE);
    const int W = window->PageWidth();
    int changed = 0;
    // A square of 22 × 22 pixels, 5 in from the top and right edges. The test asks for more than
    // 50 changed pixels out of 484, so it does not depend on the picture's exact design.
    for (int y = 5; y < 27; ++y) {
        for (int x = W - 27; x < W - 5; ++x) {
            changed += Shown(x, y) != window->Paper()->BackgroundBitmap()->Pixel(x, y);
        }
    }
    EXPECT_GT(changed, 50) << "the alarm picture in the top-right corner";
    window->HidePageNumber();
    EXPECT_EQ(Shown(W - 16, 16), window->Paper()->BackgroundBitmap()->Pixel(W - 16, 16));
}

TEST_F(NoteWindowTest, RecentPageOutOfRangeShowsTheFirstNoteFromItsFile) {
    SettingsStore().WriteInk(7);
    Open();
    Stroke({{10, 10}, {30, 10}});
    window->OnCommand(NoteWindow::ID_NEW_NOTE);
    Close();
    // Page 9 is beyond the two notes, and 0 further down lies below the first, as stored pages
    // count from 1.
    SettingsStore().WriteRecentPage(9);
    Open();
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 0);
    EXPECT_EQ(Ink(20, 10), 0u) << "note 0 as stored, never a blank page in its place";
    Close();
    SettingsStore().WriteRecentPage(0);
    Open();
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 0);
    EXPECT_EQ(Ink(20, 10), 0u);
    // The index lost, the page files still there: the first note is shown
    // from its file, so that what is drawn on it can be saved over it.
    Close();
    ASSERT_TRUE(QFile::remove(SavePath() + "/note.info"));
    Open();
    EXPECT_EQ(Ink(20, 10), 0u);
    // Drawn on the note shown without an index. After another close and start both strokes must be
    // there: the new one saved, the old one not overwritten by a blank page.
    Stroke({{10, 40}, {30, 40}});
    Close();
    Open();
    EXPECT_EQ(Ink(20, 10), 0u);
    EXPECT_EQ(Ink(20, 40), 0u);
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.join("\n").toStdString();
}

TEST_F(NoteWindowTest, CommandBarButtonsInTheirOrderEachRunTheirCommand) {
    // Wide enough for every button to stand on the bar itself.
    Open(QRect(0, 0, 480, 200));
    const int order[] = {NoteWindow::ID_TOOLS_BUTTON,  NoteWindow::ID_FIRST_PAGE,
                         NoteWindow::ID_PREVIOUS_PAGE, NoteWindow::ID_NEXT_PAGE,
                         NoteWindow::ID_LAST_PAGE,     NoteWindow::ID_NEW_NOTE_BUTTON};
    QList<QToolButton*> buttons;
    for (QToolButton* button : window->CommandBar()->findChildren<QToolButton*>()) {
        // Keeps the buttons that carry a command number. Other tool buttons on the bar have no
        // action or no number and would upset the count of six.
        if (button->isVisible() && button->defaultAction() &&
            button->defaultAction()->data().toInt() != 0) {
            buttons << button;
        }
    }
    // Sorted by position, since findChildren() does not promise the order seen on the bar.
    std::sort(buttons.begin(), buttons.end(),
              [](QToolButton* a, QToolButton* b) { return a->x() < b->x(); });
    ASSERT_EQ(buttons.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(buttons[i]->defaultAction()->data().toInt(), order[i]) << "button " << i;
    }
    // They follow the tool selector.
    EXPECT_GT(buttons[0]->x(), window->ToolCombo()->x());

    window->OnCommand(NoteWindow::ID_NEW_NOTE);
    window->OnCommand(NoteWindow::ID_NEW_NOTE);
    window->OnCommand(NoteWindow::ID_PREVIOUS_PAGE);
    NoteBook* book = window->GetNoteBook();
    ASSERT_EQ(book->CurrentIndex(), 1);
    // Starts at note 1 of three. First goes to 0, next to 1, last to 2, previous to 1, new makes a
    // fourth note at 3, and first goes back to 0. The button numbers are places in the order list
    // above.
    const struct {
        int button;  // place on the bar
        int count;   // notes after the click
        int current;
    } clicks[] = {{1, 3, 0}, {3, 3, 1}, {4, 3, 2}, {2, 3, 1}, {5, 4, 3}, {1, 4, 0}};
    for (const auto& click : clicks) {
        // Hidden before each click, so that finding it shown afterwards is the work of that click.
        window->HidePageNumber();
        QTest::mouseClick(buttons[click.button], Qt::LeftButton);
        EXPECT_EQ(book->Count(), click.count) << "button " << click.button;
        EXPECT_EQ(book->CurrentIndex(), click.current) << "button " << click.button;
        EXPECT_TRUE(window->IsPageNumberShown()) << "button " << click.button;
    }
    // The tools button opens the tool palette, once it is part of the program.
    if (buttons[0]->isEnabled()) {
        bool opened = false;
        // Set up before the click, because a modal dialog keeps the click from returning until it
        // is closed. The timer fires inside the dialog's own event loop, notes that it is open and
        // closes it.
        QTimer::singleShot(0, [&opened] {
            if (QWidget* dialog = QApplication::activeModalWidget()) {
                opened = true;
                dialog->close();
            }
        });
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        EXPECT_TRUE(opened);
    }
}

TEST_F(NoteWindowTest, PageNumberStaysTwoSecondsAfterTheLastOfTwoPageChanges) {
    Open();
    window->OnCommand(NoteWindow::ID_NEW_NOTE);
    ASSERT_TRUE(window->IsPageNumberShown());
    EXPECT_EQ(window->PageNumberTimer().interval(), 2000);
    // Half way through, the page changes again: the two seconds start over.
    QDeadlineTimer patience(30000);
    // Waits on the timer's own remaining time, not on a fixed delay, so a slow machine does not
    // matter much; the deadline ends the loop if the timer stands still. A stopped timer reports
    // -1, which leaves the loop and fails the check below.
    while (window->PageNumberTimer().remainingTime() > 1000 && !patience.hasExpired()) {
        QTest::qWait(20);
    }
    ASSERT_TRUE(window->IsPageNumberShown()) << "gone before its two seconds";
    window->OnCommand(NoteWindow::ID_PREVIOUS_PAGE);
    EXPECT_EQ(window->PageNumberTimer().interval(), 2000);
    // It was at 1000 or less when the loop ended, so more than 1000 now means that the timer was
    // started again.
    EXPECT_GT(window->PageNumberTimer().remainingTime(), 1000);
    EXPECT_EQ(Shown(0, 0), 0u) << "the box is shown again";
    // One expiry removes it.
    QSignalSpy expired(&window->PageNumberTimer(), &QTimer::timeout);
    ASSERT_TRUE(expired.wait(30000));
    EXPECT_FALSE(window->IsPageNumberShown());
    EXPECT_EQ(Shown(0, 0), window->Paper()->BackgroundBitmap()->Pixel(0, 0));
}

struct TintCase {
    int note;
    int opacity;
};

class PaperTint : public NoteWindowTest, public ::testing::WithParamInterface<TintCase> {};

// Follows the two settings from the store to the window, then to the paper bitmap and at last to
// the view, so a failure shows at which stage the value was lost.
TEST_P(PaperTint, NoteColourAndOpacityFromTheSettingsReachThePaper) {
    SettingsStore().WriteNote(GetParam().note);
    SettingsStore().WriteOpacity(GetParam().opacity);
    Open();
    EXPECT_EQ(window->NoteColourIndex(), GetParam().note);
    EXPECT_EQ(window->Opacity(), GetParam().opacity);
    // Offscreen there is no screen picture: the sheet under the tint is white.
    const COLORREF c = PaperImage::NoteColour(GetParam().note);
    const int p = GetParam().opacity;
    // Works out one channel of white paper under the tint. Below 1 % it stays 255, from 100 % it
    // is the tint itself, and between them the mix is cut to a whole number: a tint channel of 0
    // at 33 % gives 255 × 0.67 = 170.85, so 170.
    auto channel = [p](int c) {
        return p < 1      ? 255
               : p >= 100 ? c
                          : static_cast<int>(255 * ((100 - p) * 0.01) + c * (p * 0.01));
    };
    const COLORREF expected =
        MakeColour(channel(RedOf(c)), channel(GreenOf(c)), channel(BlueOf(c)));
    // Lets waiting events such as repaints run before the view's pixels are read.
    QApplication::processEvents();
    for (const QPoint& at : {QPoint(40, 40), QPoint(159, 149), QPoint(80, 75)}) {
        EXPECT_EQ(window->Paper()->BackgroundBitmap()->Pixel(at.x(), at.y()), expected) << at.x();
        EXPECT_EQ(Shown(at.x(), at.y()), expected) << "on screen at " << at.x();
    }
}

// Opacities 0 and 100 take the two end branches of the calculation, the others the mixed one.
INSTANTIATE_TEST_SUITE_P(NoteWindow, PaperTint,
                         ::testing::Values(TintCase{1, 50}, TintCase{2, 100}, TintCase{4, 0},
                                           TintCase{4, 33}, TintCase{3, 80}));

struct BarStyleCase {
    const char* name;
    const char* styleSheet;
    int fontPoints;  // 0: the application's own
};

class BarStyles : public NoteWindowTest, public ::testing::WithParamInterface<BarStyleCase> {};

// Font and style sheet belong to the whole application and would carry over into later tests. The
// measurements are therefore copied out, the window closed and both settings put back before
// anything is compared.
TEST_P(BarStyles, ThePageIsTheWholeWindowWhateverTheBarLooksLike) {
    const QFont font = QApplication::font();
    const QString sheet = qApp->styleSheet();
    if (GetParam().fontPoints > 0) {
        QFont big = font;
        big.setPointSize(GetParam().fontPoints);
        QApplication::setFont(big);
    }
    qApp->setStyleSheet(QString::fromLatin1(GetParam().styleSheet));
    Open(QRect(0, 0, 300, 200));
    const int width = window->PageWidth();
    const int height = window->PageHeight();
    const QRect view = View()->geometry();
    const int barHeight = window->CommandBar()->height();
    Close();
    QApplication::setFont(font);
    qApp->setStyleSheet(sheet);
    const qreal ratio = qApp->primaryScreen()->devicePixelRatio();
    // The page is measured in device pixels and the view's geometry in logical ones. At a ratio of
    // 1.5 a width of 300 gives a page 450 wide, with the view still at 300.
    EXPECT_EQ(width, qRound(300 * ratio));
    EXPECT_EQ(height, qRound(200 * ratio));
    EXPECT_EQ(view, QRect(0, 0, 300, 200)) << "the page lies under the bar";
    EXPECT_GT(barHeight, 0);
}

INSTANTIATE_TEST_SUITE_P(
    NoteWindow, BarStyles,
    ::testing::Values(BarStyleCase{"Plain", "", 0}, BarStyleCase{"LargeFont", "", 30},
                      BarStyleCase{"Padded", "QToolBar { padding: 14px; }", 0}),
    [](const ::testing::TestParamInfo<BarStyleCase>& info) { return info.param.name; });

TEST_F(NoteWindowTest, FullScreenStartGivesThePageTheScreenArea) {
    // Does not use Open(), which would set an area and so prevent the full-screen start.
    window = std::make_unique<NoteWindow>();
    ASSERT_TRUE(window->OnInitDialog());
    window->show();
    QApplication::processEvents();
    QScreen* screen = window->screen();
    const QRect area = screen->geometry();
    EXPECT_EQ(window->PageWidth(), qRound(area.width() * screen->devicePixelRatio()));
    EXPECT_EQ(window->PageHeight(), qRound(area.height() * screen->devicePixelRatio()));
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->geometry(), area);
    EXPECT_EQ(View()->geometry(), QRect(QPoint(0, 0), area.size()));
    // The bar lies over the top edge, clear of the corners where the page
    // number and the alarm picture are shown.
    const QRect bar = window->CommandBar()->geometry();
    EXPECT_EQ(bar.top(), 0);
    EXPECT_GT(bar.height(), 0);
    const int W = area.width();
    const int H = area.height();
    for (const QPoint& corner :
         {QPoint(0, 0), QPoint(W - 30, 0), QPoint(0, H - 30), QPoint(W - 30, H - 30)}) {
        // Tests the first and last pixel of a 30 × 30 square in each corner; W - 30 + 29 is the
        // last column. childAt() gives the topmost child, so the view is found only where the bar
        // does not cover it.
        for (const QPoint& at : {corner, corner + QPoint(29, 29)}) {
            EXPECT_EQ(window->childAt(at), View()) << at.x() << "," << at.y();
        }
    }
}

TEST_F(NoteWindowTest, APageStoredSmallerIsShownWhole) {
    SettingsStore().WriteInk(7);
    Open(QRect(0, 0, 160, 120));
    // Row 119 is the last of a page 120 high. In the window 150 high it must be in the same place,
    // with the rows from 120 on empty.
    Stroke({{10, 119}, {100, 119}});
    Close();
    presenter.messages.clear();
    Open(QRect(0, 0, 160, 150));
    EXPECT_EQ(Ink(50, 119), 0u) << "the bottom row of the smaller page";
    EXPECT_EQ(Ink(50, 120), KeyColour);
    EXPECT_TRUE(presenter.messages.isEmpty()) << presenter.messages.join("\n").toStdString();
}

TEST_F(NoteWindowTest, IsANormalWindowThatCanBeMinimised) {
    Open();
    EXPECT_EQ(window->windowType(), Qt::Window);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(window->isModal());
    window->showMinimized();
    EXPECT_TRUE(window->isMinimized());
    // Has to undo the minimising as well as raise the window.
    window->BringForward();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
}

// The folder goes after the stroke is drawn, so whichever way the window ends, the save has to
// make the folder anew before it can write the page and the index.
TEST_P(WindowEnds, RemakeADataFolderRemovedWhileTheWindowRuns) {
    SettingsStore().WriteInk(7);
    Open();
    window->OnCommand(NoteWindow::ID_NEW_NOTE);
    Stroke({{10, 10}, {30, 10}});
    ASSERT_TRUE(QDir(SavePath()).removeRecursively());
    presenter.messages.clear();
    GetParam().end(*window);
    EXPECT_FALSE(window->isVisible());
    // Saved while the window was still there, not afterwards.
    EXPECT_TRUE(QFile::exists(SavePath() + "/notefile1.dat"));
    EXPECT_TRUE(QFile::exists(SavePath() + "/note.info"));
    Close();
    // One message at most is accepted over the ending and the close; the contents checked below
    // matter more here.
    EXPECT_LE(presenter.messages.size(), 1) << presenter.messages.join("\n").toStdString();

    Open();
    EXPECT_EQ(window->GetNoteBook()->Count(), 2);
    EXPECT_EQ(window->GetNoteBook()->CurrentIndex(), 1);
    EXPECT_EQ(Ink(20, 10), 0u);
}

TEST_P(WindowEnds, StayOpenWhileTheChangesCannotBeSavedThenSaveOnceTheyCan) {
    SettingsStore().WriteInk(7);
    Open();
    Stroke({{10, 10}, {30, 10}});
    // A file where the folder was: it cannot be made again.
    ASSERT_TRUE(QDir(SavePath()).removeRecursively());
    // A plain file at the folder's path makes each attempt to create the folder or write into it
    // fail, whatever rights the test runs with.
    QFile blocker(SavePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    presenter.messages.clear();
    GetParam().end(*window);
    EXPECT_TRUE(window->isVisible()) << "the user can still free space or choose another folder";
    ASSERT_EQ(presenter.messages.size(), 1) << presenter.messages.join("\n").toStdString();
    EXPECT_TRUE(presenter.messages[0].contains("not saved")) << presenter.messages[0].toStdString();
    EXPECT_TRUE(presenter.messages[0].contains("Not a directory"))
        << presenter.messages[0].toStdString();

    ASSERT_TRUE(QFile::remove(SavePath()));
    // The same ending is tried again once the obstacle is gone. It works only if the refused
    // attempt left the page marked as changed.
    GetParam().end(*window);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(QFile::exists(SavePath() + "/notefile0.dat"));
    EXPECT_TRUE(QFile::exists(SavePath() + "/note.info"));
    Close();
    // Still the one message from the failed attempt: the successful one and the close add none.
    EXPECT_EQ(presenter.messages.size(), 1);
    Open();
    EXPECT_EQ(Ink(20, 10), 0u);
}

TEST_F(NoteWindowTest, ATerminationSignalEndsTheWindowEvenWhenTheChangesCannotBeSaved) {
    SettingsStore().WriteInk(7);
    Open();
    Stroke({{10, 10}, {30, 10}});
    ASSERT_TRUE(QDir(SavePath()).removeRecursively());
    QFile blocker(SavePath());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    presenter.messages.clear();
    // Meets the same obstacle as the test above, but here the window must go even so, since after
    // a signal there is no user to put things right.
    window->EndAfterSignal();
    EXPECT_FALSE(window->isVisible());
    Close();
    // Counted after Close(), so the loss is reported once and not again when the window is
    // destroyed.
    ASSERT_EQ(presenter.messages.size(), 1) << presenter.messages.join("\n").toStdString();
    EXPECT_TRUE(presenter.messages[0].contains("not saved"));
}

TEST_F(NoteWindowTest, StartAndCloseRegisterTheNextReminderOnDisk) {
    // All times are on one day at 8 o'clock, so a record is told by its minutes alone: one for the
    // alarm, one for the snooze.
    auto reminder = [](std::int8_t state, int minute, int snoozeMinute) {
        NoteInfo record;
        record.SetState(state);
        record.SetAlarmDate(2099, 1, 2);
        record.SetAlarmTime(8, static_cast<unsigned>(minute));
        record.SetSnoozeDate(2099, 1, 2);
        record.SetSnoozeTime(8, static_cast<unsigned>(snoozeMinute));
        return record;
    };
    // Plays another program writing the index. The pointers refer into the vector passed in, which
    // stays unchanged until Serialize() has used them. A failed ASSERT leaves only this lambda,
    // not the test.
    auto writeIndex = [this](const std::vector<NoteInfo>& records) {
        std::vector<const NoteInfo*> lines;
        for (const NoteInfo& record : records) {
            lines.push_back(&record);
        }
        QFile file(SavePath() + "/note.info");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(IndexFile::Serialize(static_cast<std::int32_t>(records.size()), lines));
    };
    // A registration the system lost is made again at start.
    ASSERT_TRUE(QDir().mkpath(SavePath()));
    // Of the pending alarms 8:40 comes before 8:41, though it is second in the list. The dismissed
    // 8:30 is earlier still but no longer counts.
    writeIndex({reminder(ALARM, 41, 0), reminder(ALARM, 40, 0), reminder(DISMISS, 30, 0)});
    Open();
    ASSERT_EQ(scheduler.registrations.size(), 1u);
    // The key puts year, month, day, hour and minute side by side: 2099, 01, 02, 08, 40.
    EXPECT_EQ(TimeKey(scheduler.registrations[0].time), 209901020840LL);
    EXPECT_TRUE(scheduler.registrations[0].program.endsWith("/chimer"));

    // The notifier snoozed a note meanwhile: closing registers the snooze,
    // not the earlier choice, and keeps it on disk.
    writeIndex({reminder(ALARM, 41, 0), reminder(SNOOZE, 40, 35), reminder(DISMISS, 30, 0)});
    scheduler.registrations.clear();
    Close();
    ASSERT_EQ(scheduler.registrations.size(), 1u);
    // The snoozed note counts with its snooze at 8:35 and not its alarm at 8:40, so it comes
    // before the alarm at 8:41. The window had read that note as a plain alarm, so the close must
    // look at the disk again.
    EXPECT_EQ(TimeKey(scheduler.registrations[0].time), 209901020835LL);
    QFile file(SavePath() + "/note.info");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const IndexFile::Contents stored = IndexFile::Parse(file.readAll(), 10);
    ASSERT_EQ(stored.records.size(), 3u);
    // The whole record is compared, as a close that wrote the window's older copy would turn the
    // snooze back into an alarm.
    EXPECT_TRUE(stored.records[1].IsSameAs(reminder(SNOOZE, 40, 35)));
}
