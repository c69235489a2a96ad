// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

#include "ConfigFolder.h"
#include "NoteWindow.h"
#include "PageView.h"
#include "RecordingMessagePresenter.h"
#include "RecordingRunAtTimeService.h"
#include "SettingsStore.h"
#include "ToolPalette.h"

namespace {

// "Tools..." and its button on a window over a fresh settings hive and data
// folder. Offscreen the paper is a white sheet tinted 80 % toward note 3.
class ToolsCommandTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        SettingsStore().WriteSavePath(saveDir.path() + "/notes");
        window = std::make_unique<NoteWindow>();
        window->SetWindowArea(QRect(0, 0, 160, 150));
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
    }
    void TearDown() override {
        window->OnDestroy();
        window.reset();
    }

    // Runs the command GetParam(); `answer` gets the palette once it is on
    // screen and must end it.
    void Tools(const std::function<void(ToolPalette&)>& answer) {
        bool reached = false;
        QTimer::singleShot(0, [&] {
            auto* palette = qobject_cast<ToolPalette*>(QApplication::activeModalWidget());
            if (!palette) {
                return;
            }
            reached = true;
            answer(*palette);
            if (palette->isVisible()) {
                ADD_FAILURE() << "the palette is still open";
                palette->reject();
            }
        });
        QAction* action = window->CommandAction(GetParam());
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->isEnabled());
        action->trigger();
        EXPECT_TRUE(reached) << "no tool palette was shown";
    }
    static void Tap(ToolPalette& palette, int x, int y) {
        const int s = palette.Scale();
        QTest::mouseClick(&palette, Qt::LeftButton, Qt::NoModifier, QPoint(x * s, y * s));
    }

    COLORREF Shown(int x, int y) const { return window->GetPageView()->ShownPixel(x, y); }
    QImage PaperPixels() const { return window->Paper()->BackgroundBitmap()->ToImage(); }

    ConfigFolder config;
    QTemporaryDir saveDir;
    RecordingMessagePresenter presenter;
    RecordingRunAtTimeService scheduler;
    std::unique_ptr<NoteWindow> window;
};

INSTANTIATE_TEST_SUITE_P(MenuAndButton, ToolsCommandTest,
                         ::testing::Values(NoteWindow::ID_TOOLS, NoteWindow::ID_TOOLS_BUTTON));

}  // namespace

// Confirmed without changes: the window takes the stored size and ink (here
// changed behind its back), makes new wide pens, keeps the paper as it is
// and goes back to the pen.
TEST_P(ToolsCommandTest, ConfirmedWithoutChangesRecreatesTheWidePensAndSetsThePen) {
    ASSERT_EQ(window->SizeIndex(), 1);
    SettingsStore().WriteSize(3);
    SettingsStore().WriteInk(4);
    window->ToolCombo()->setCurrentIndex(SettingsStore::TOOL_HAND - 1);
    const PaperImage* paper = window->Paper();
    const QImage before = PaperPixels();
    const COLORREF shownBefore = Shown(80, 100);

    Tools([](ToolPalette& palette) {
        EXPECT_EQ(palette.SizeChoice(), 3);
        QTest::mouseClick(palette.OkButton(), Qt::LeftButton);
    });

    EXPECT_EQ(window->SizeIndex(), 3);
    ASSERT_NE(window->WidePen(), nullptr);
    EXPECT_EQ(window->WidePen()->Width(), 3);
    EXPECT_EQ(window->WidePen()->Colour(), NoteWindow::inkColours[4]);
    EXPECT_EQ(window->ThinPen()->Colour(), NoteWindow::inkColours[4]);
    EXPECT_EQ(window->InkColour(), NoteWindow::inkColours[4]);
    EXPECT_EQ(window->CurrentTool(), SettingsStore::TOOL_PEN);
    EXPECT_EQ(window->ToolCombo()->currentText(), "Pen");
    EXPECT_EQ(window->NoteColourIndex(), 3);
    EXPECT_EQ(window->Paper(), paper);
    EXPECT_EQ(PaperPixels(), before) << "the paper is not tinted again";
    EXPECT_EQ(Shown(80, 100), shownBefore);
}

// A new note colour tints the paper again and the page on screen shows it:
// white paper at 80 % toward note 3 (orange), then toward note 1 (yellow).
TEST_P(ToolsCommandTest, ANewNoteColourRetintsThePageOnScreen) {
    ASSERT_EQ(Shown(80, 100), MakeColour(255, 152, 51));
    Tools([](ToolPalette& palette) {
        Tap(palette, 30, 140);  // note page
        Tap(palette, 100, 60);  // note 1
        ASSERT_EQ(palette.NoteChoice(), 1);
        QTest::mouseClick(palette.OkButton(), Qt::LeftButton);
    });
    EXPECT_EQ(window->NoteColourIndex(), 1);
    EXPECT_EQ(SettingsStore().ReadNote(), 1);
    EXPECT_EQ(window->Paper()->BackgroundBitmap()->Pixel(80, 100), MakeColour(254, 228, 121));
    EXPECT_EQ(Shown(80, 100), MakeColour(254, 228, 121));
    EXPECT_EQ(Shown(0, 0), MakeColour(254, 228, 121));
    EXPECT_EQ(Shown(159, 149), MakeColour(254, 228, 121));
}

TEST_P(ToolsCommandTest, CancelledChangesNothing) {
    window->ToolCombo()->setCurrentIndex(SettingsStore::TOOL_ERASER - 1);
    SettingsStore().WriteSize(4);
    const Pen* widePen = window->WidePen();
    Tools([](ToolPalette& palette) {
        Tap(palette, 30, 140);
        Tap(palette, 100, 60);
        QTest::mouseClick(palette.CancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(window->WidePen(), widePen);
    EXPECT_EQ(window->SizeIndex(), 1);
    EXPECT_EQ(window->NoteColourIndex(), 3);
    EXPECT_EQ(SettingsStore().ReadNote(), 3);
    EXPECT_EQ(window->ToolCombo()->currentText(), "Eraser");
    EXPECT_EQ(Shown(80, 100), MakeColour(255, 152, 51));
}
