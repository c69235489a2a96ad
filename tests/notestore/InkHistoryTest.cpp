// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <iterator>

#include <QImage>
#include <functional>
#include <memory>

#include "InkHistory.h"
#include "NotePage.h"

namespace {

// Checks that InkHistory takes changes of a NotePage back and puts them again pixel for pixel, by
// comparing images of the page's ink. The fixture's helpers make a change in the order the history
// needs: touch the rectangle and then draw, or scroll and then report the shift, with End closing
// the step. CHANGES lists kinds of change that two of the tests run through, once each on a fresh
// page and once as one long chain. The other tests look at redo, empty changes, separate notes and
// memory. Notes are told apart by number alone, so one page serves for notes 0 and 1.
constexpr COLORREF INK = 0x0000FF;

// A page whose size is no multiple of the tile size, with some ink on it
// already, so that undoing a change cannot pass by clearing the page.
struct InkHistoryTest : ::testing::Test {
    void SetUp() override { Make(150, 100); }
    void Make(int width, int height) {
        // The history is not reset with the page, so a test that makes a new page after some steps
        // has to forget them itself.
        page = std::make_unique<NotePage>(nullptr, width, height);
        page->SelectPen(&wide);
        page->DrawLine(3, 90, 140, 4);
        // The ink drawn here is the starting state, so a dirty mark seen later comes from the
        // test's own change.
        page->SetDirty(false);
    }
    // Tests hold these images while they go on drawing, so they must not change along with the
    // page's bitmap.
    QImage Ink() const { return page->InkDC()->SelectedBitmap()->ToImage(); }

    // Touch comes before DrawLine because the old pixels can be read only until they are drawn
    // over. The margin of 4 covers the 3-pixel pen: a line from (20, 30) to (26, 33) touches
    // columns 16 to 30 and rows 26 to 37. Without normalized() a line drawn leftwards or upwards
    // would give an invalid rectangle.
    void Stroke(int note, int x0, int y0, int x1, int y1) {
        history.Touch(note, *page,
                      QRect(QPoint(x0, y0), QPoint(x1, y1)).normalized().adjusted(-4, -4, 4, 4));
        page->SelectPen(&wide);
        page->DrawLine(x0, y0, x1, y1);
        history.End(*page);
    }
    // Erasing is drawing a box in the key colour, outline and filling alike. The touched square
    // reaches one pixel beyond the box corners on each side: at (143, 2) it spans columns 137 to
    // 149 and rows -4 to 8, so it passes the top edge.
    void Erase(int note, int x, int y) {
        history.Touch(note, *page, QRect(x - 6, y - 6, 13, 13));
        const Brush key(KeyColour);
        page->SelectPen(&eraserOutline);
        const Brush* previous = page->SelectBrush(&key);
        page->DrawBox(x - 5, y - 5, x + 5, y + 5);
        // The key brush lives only in this function, so the former brush is selected again before
        // it goes out of scope.
        page->SelectBrush(previous);
        history.End(*page);
    }
    void Move(int note, int dx, int dy) {
        // A drag comes as many small moves; they make one step.
        page->ScrollWrap(0, 0, dx / 2, dy / 2, nullptr);
        // Unlike Touch, Shift follows the change. The second half takes the remainder, so odd
        // distances come out exact: 37 is moved as 18 and then 19.
        history.Shift(note, *page, dx / 2, dy / 2);
        page->ScrollWrap(0, 0, dx - dx / 2, dy - dy / 2, nullptr);
        history.Shift(note, *page, dx - dx / 2, dy - dy / 2);
        history.End(*page);
    }
    void ClearAll(int note) {
        history.Touch(note, *page, QRect(0, 0, page->Width(), page->Height()));
        page->Clear();
        history.End(*page);
    }

    // The pens are declared before the page and so destroyed after it, since the page may still
    // have one of them selected.
    const Pen wide{3, INK};
    const Pen eraserOutline{0, KeyColour};
    InkHistory history;
    std::unique_ptr<NotePage> page;
};

struct Change {
    const char* name;
    std::function<void(InkHistoryTest&)> make;
};

// The chain test expects one step for each entry, so each must alter the ink left by those before
// it. The clear stays last, because moving or erasing on a blank page changes nothing. The long
// move is no multiple of the page size: on 150 by 100 pixels, -310 and 205 wrap to -10 and 5.
const Change CHANGES[] = {
    {"short stroke", [](InkHistoryTest& t) { t.Stroke(0, 20, 30, 26, 33); }},
    {"stroke across tiles and the edge", [](InkHistoryTest& t) { t.Stroke(0, -5, 10, 149, 99); }},
    {"erasure over ink", [](InkHistoryTest& t) { t.Erase(0, 72, 47); }},
    {"erasure over the edge", [](InkHistoryTest& t) { t.Erase(0, 143, 2); }},
    {"hand move", [](InkHistoryTest& t) { t.Move(0, 37, -12); }},
    {"hand move further than the page", [](InkHistoryTest& t) { t.Move(0, -310, 205); }},
    {"clear", [](InkHistoryTest& t) { t.ClearAll(0); }},
};

}  // namespace

TEST_F(InkHistoryTest, UndoAndRedoGiveTheInkBeforeAndAfterExactly) {
    for (const Change& change : CHANGES) {
        SCOPED_TRACE(change.name);
        SetUp();
        // SetUp replaces only the page; steps of the former change would otherwise keep CanUndo
        // true after the single undo below.
        history.Forget(0, 0);
        const QImage before = Ink();
        change.make(*this);
        const QImage after = Ink();
        // If the change altered nothing, the comparisons below would pass without proving
        // anything.
        ASSERT_NE(before, after);
        ASSERT_TRUE(history.CanUndo(0));
        ASSERT_FALSE(history.CanRedo(0));

        page->SetDirty(false);
        EXPECT_TRUE(history.Undo(0, *page));
        EXPECT_EQ(Ink(), before);
        EXPECT_TRUE(page->IsDirty());
        EXPECT_FALSE(history.CanUndo(0));
        EXPECT_TRUE(history.CanRedo(0));

        page->SetDirty(false);
        EXPECT_TRUE(history.Redo(0, *page));
        EXPECT_EQ(Ink(), after);
        EXPECT_TRUE(page->IsDirty());
        EXPECT_TRUE(history.CanUndo(0));
        EXPECT_FALSE(history.CanRedo(0));
    }
}

// A stroke drawn as segments, each touched just before it is drawn, as
// the window does: the bounding rectangle of a diagonal stroke holds tiles
// no segment touched.
TEST_F(InkHistoryTest, ADiagonalStrokeOfManySegmentsUndoesExactly) {
    Make(300, 200);
    const QImage before = Ink();
    const QPoint points[] = {{5, 5}, {70, 20}, {140, 90}, {210, 130}, {290, 195}};
    for (std::size_t i = 0; i + 1 < std::size(points); ++i) {
        const QPoint a = points[i];
        const QPoint b = points[i + 1];
        history.Touch(0, *page, QRect(a, b).normalized().adjusted(-4, -4, 4, 4));
        page->SelectPen(&wide);
        page->DrawLine(a.x(), a.y(), b.x(), b.y());
    }
    // A single End after the loop makes the four segments one step, so one Undo has to bring back
    // the starting ink.
    history.End(*page);
    const QImage after = Ink();
    ASSERT_TRUE(history.Undo(0, *page));
    EXPECT_EQ(Ink(), before);
    ASSERT_TRUE(history.Redo(0, *page));
    EXPECT_EQ(Ink(), after);
}

TEST_F(InkHistoryTest, StepsGoBackAndForwardInOrder) {
    // states[i] is the ink after i changes and states[0] the ink at the start, so seven changes
    // give eight images.
    std::vector<QImage> states{Ink()};
    for (const Change& change : CHANGES) {
        change.make(*this);
        states.push_back(Ink());
    }
    const int steps = static_cast<int>(states.size()) - 1;
    ASSERT_EQ(history.UndoCount(0), steps);
    for (int i = steps - 1; i >= 0; --i) {
        ASSERT_TRUE(history.Undo(0, *page));
        EXPECT_EQ(Ink(), states[static_cast<std::size_t>(i)]) << "undo to state " << i;
    }
    EXPECT_FALSE(history.Undo(0, *page));
    EXPECT_EQ(Ink(), states.front());
    for (int i = 1; i <= steps; ++i) {
        ASSERT_TRUE(history.Redo(0, *page));
        EXPECT_EQ(Ink(), states[static_cast<std::size_t>(i)]) << "redo to state " << i;
    }
    EXPECT_FALSE(history.Redo(0, *page));
}

TEST_F(InkHistoryTest, ANewChangeClearsRedo) {
    Stroke(0, 10, 10, 30, 20);
    Move(0, 5, 5);
    ASSERT_TRUE(history.Undo(0, *page));
    ASSERT_TRUE(history.Undo(0, *page));
    ASSERT_EQ(history.RedoCount(0), 2);
    // Both undone steps are still held and counted here; after the erasure only its own step may
    // be left.
    const std::size_t bytes = history.ByteCount();
    Erase(0, 72, 47);
    EXPECT_EQ(history.RedoCount(0), 0);
    EXPECT_FALSE(history.Redo(0, *page));
    EXPECT_EQ(history.UndoCount(0), 1);
    EXPECT_LT(history.ByteCount(), bytes) << "the redo steps' memory is not given back";
}

// Two ways to change nothing: a touched rectangle in which nothing is drawn, and a move by exactly
// the page's size. The move goes in halves of (75, -50), which together wrap every pixel back to
// its place.
TEST_F(InkHistoryTest, AChangeThatChangedNothingIsNoStep) {
    history.Touch(0, *page, QRect(100, 80, 20, 10));
    history.End(*page);
    Move(0, 150, -100);
    EXPECT_FALSE(history.CanUndo(0));
    EXPECT_EQ(history.ByteCount(), 0u);
}

TEST_F(InkHistoryTest, StepsOfOneNoteNeverReachAnother) {
    Stroke(0, 10, 10, 30, 20);
    page->SetDirty(false);
    const QImage ink = Ink();
    EXPECT_FALSE(history.CanUndo(1));
    EXPECT_FALSE(history.Undo(1, *page));
    EXPECT_FALSE(history.Redo(1, *page));
    EXPECT_EQ(Ink(), ink);
    // A refused undo or redo must not mark the page as changed either.
    EXPECT_FALSE(page->IsDirty());

    Stroke(1, 50, 50, 60, 70);
    history.Forget(1, 5);
    EXPECT_FALSE(history.CanUndo(1));
    EXPECT_EQ(history.UndoCount(0), 1);
    history.Forget(0, 0);
    EXPECT_FALSE(history.CanUndo(0));
    EXPECT_EQ(history.ByteCount(), 0u);
}

TEST_F(InkHistoryTest, TheBoundDropsTheOldestStepsOfAllNotes) {
    // Measure one step, then allow three of them.
    Stroke(0, 10, 10, 20, 12);
    const std::size_t one = history.ByteCount();
    history.Forget(0, 0);
    // The spare half step allows for small differences in size, yet a fourth stroke of the same
    // shape does not fit.
    history = InkHistory(3 * one + one / 2);

    Stroke(0, 10, 10, 20, 12);  // oldest: dropped
    Stroke(1, 40, 10, 50, 12);
    Stroke(0, 70, 10, 80, 12);
    const QImage beforeLast = Ink();
    Stroke(1, 100, 10, 110, 12);
    EXPECT_LE(history.ByteCount(), history.Limit());
    // Note 0 loses its first stroke although it was note 1 that went over the bound: age decides,
    // not the note.
    EXPECT_EQ(history.UndoCount(0), 1);
    EXPECT_EQ(history.UndoCount(1), 2);
    // What is left still undoes exactly.
    ASSERT_TRUE(history.Undo(1, *page));
    EXPECT_EQ(Ink(), beforeLast);
}

// The newest change can always be undone, even one larger than the bound
// (a clear of a full 4K page); it goes when the next change comes.
TEST_F(InkHistoryTest, TheNewestStepIsKeptEvenBeyondTheBound) {
    Stroke(0, 10, 10, 20, 12);
    const QImage beforeClear = Ink();
    // The stroke stays on the page, but its step goes with the old history, so the clear is the
    // only step counted below.
    history = InkHistory(1000);
    ClearAll(0);
    ASSERT_TRUE(history.CanUndo(0));
    EXPECT_EQ(history.UndoCount(0), 1);
    ASSERT_TRUE(history.Undo(0, *page));
    EXPECT_EQ(Ink(), beforeClear);
    // The redo makes the clear the newest step to undo again; the next stroke then takes that
    // place and pushes it out.
    ASSERT_TRUE(history.Redo(0, *page));
    Stroke(0, 40, 10, 50, 12);
    EXPECT_EQ(history.UndoCount(0), 1);
    EXPECT_LE(history.ByteCount(), history.Limit());
}

TEST_F(InkHistoryTest, AStepCostsItsRectangleNotThePage) {
    Make(2000, 1500);
    const std::size_t pageBytes = 2000u * 1500u * page->InkDC()->SelectedBitmap()->BytesPerPixel();
    Stroke(0, 1000, 700, 1012, 705);
    // A 3-pixel line 12 long: about 16 x 9 pixels before and after.
    EXPECT_GT(history.ByteCount(), 2u * 12 * 3 * 3);
    // The upper bound is 20 by 12 pixels of 4 bytes, held twice, plus 256 bytes for bookkeeping:
    // 2176 bytes.
    EXPECT_LT(history.ByteCount(), 2u * 20 * 12 * 4 + 256);
    EXPECT_LT(history.ByteCount() * 1000, pageBytes);

    const std::size_t stroke = history.ByteCount();
    Move(0, 400, 300);
    EXPECT_LT(history.ByteCount() - stroke, 256u) << "a hand move is kept as its shift";
}
