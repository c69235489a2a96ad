// SPDX-License-Identifier: GPL-3.0-or-later
// Each tool draws on the screen exactly what its change of the page shows:
// after every touch, move and lift, the screen (drawn by the tool alone from a
// picture of the page) equals the page composed anew, pixel for pixel. A
// tool that draws too little on the screen, or something else, fails.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "Bitmap.h"
#include "DrawingContext.h"
#include "EraserTool.h"
#include "HandTool.h"
#include "InkHistory.h"
#include "NotePage.h"
#include "PenTool.h"
#include "PixelPattern.h"

namespace {

// Larger than the undo history's tiles (64 pixels), so that a change
// recorded too narrowly misses some.
constexpr int WIDTH = 200;
constexpr int HEIGHT = 150;

// A page over a paper of two halves, ruled with red ink every 6 pixels,
// and the screen showing it.
struct Page {
    Page()
        : paper(Bitmap::CreateDibSection(WIDTH, HEIGHT)),
          screen(Bitmap::CreateCompatible(WIDTH, HEIGHT)),
          composed(Bitmap::CreateCompatible(WIDTH, HEIGHT)),
          screenDc(screen.get()),
          composedDc(composed.get()),
          page(&screenDc, WIDTH, HEIGHT) {
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                paper->SetPixel(x, y, x < WIDTH / 2 ? 0x00FF00 : 0xC08040);
            }
        }
        page.SetBackground(paper->Bits(), paper.get());
        const Pen red(1, 0x0000FF);
        page.SelectPen(&red);
        for (int y = 0; y < HEIGHT; y += 6) {
            page.DrawLine(0, y, WIDTH - 1, y + 3);
        }
        page.SelectPen(&Pen::Stock());
        page.Render(&screenDc);
    }
    // Where the screen is not the page composed now; empty when it is.
    std::string Wrong() {
        page.Render(&composedDc);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                if (screen->Pixel(x, y) != composed->Pixel(x, y)) {
                    return "first at " + std::to_string(x) + "," + std::to_string(y);
                }
            }
        }
        return {};
    }

    std::unique_ptr<Bitmap> paper;
    std::unique_ptr<Bitmap> screen;
    std::unique_ptr<Bitmap> composed;
    DrawingContext screenDc;
    DrawingContext composedDc;
    NotePage page;
};

struct ToolCase {
    const char* name;
    std::function<std::unique_ptr<Tool>()> make;
};

}  // namespace

TEST(ToolTest, TheScreenShowsThePageAfterEveryTouchMoveAndLift) {
    const auto pen = [](int size, int ink) {
        return [size, ink] {
            auto tool = std::make_unique<PenTool>();
            tool->SetSize(size);
            tool->SetInk(ink);
            return std::unique_ptr<Tool>(std::move(tool));
        };
    };
    const ToolCase cases[] = {
        {"pen, size 1", pen(1, 7)},
        {"pen, size 2", pen(2, 4)},
        {"pen, size 3", pen(3, 1)},
        {"pen, size 4", pen(4, 6)},
        {"eraser", [] { return std::unique_ptr<Tool>(std::make_unique<EraserTool>()); }},
        {"hand", [] { return std::unique_ptr<Tool>(std::make_unique<HandTool>()); }},
    };
    // Across the ink, beside a tile's edge, to the page's edges and back.
    const QPoint stroke[] = {{32, 20},   {34, 21}, {61, 61},   {62, 62},
                             {150, 140}, {1, 1},   {199, 149}, {70, 20}};
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        const auto tool = c.make();
        tool->Down(p.page, p.screenDc, stroke[0]);
        EXPECT_EQ(p.Wrong(), "") << "after the touch";
        for (std::size_t i = 1; i < std::size(stroke); ++i) {
            tool->Move(p.page, p.screenDc, stroke[i - 1], stroke[i]);
            EXPECT_EQ(p.Wrong(), "")
                << "after the move to " << stroke[i].x() << "," << stroke[i].y();
        }
        tool->Up(p.page, p.screenDc, stroke[std::size(stroke) - 1]);
        EXPECT_EQ(p.Wrong(), "") << "after the lift";
        // Strokes of every direction and length, the same each run.
        std::mt19937 random(7);
        std::uniform_int_distribution<int> across(-8, WIDTH + 8);
        std::uniform_int_distribution<int> down(-8, HEIGHT + 8);
        std::uniform_int_distribution<int> near(-3, 3);
        for (int n = 0; n < 20; ++n) {
            QPoint at(across(random), down(random));
            tool->Down(p.page, p.screenDc, at);
            for (int move = 0; move < 10; ++move) {
                const QPoint to = move % 2 ? QPoint(across(random), down(random))
                                           : at + QPoint(near(random), near(random));
                tool->Move(p.page, p.screenDc, at, to);
                at = to;
            }
            tool->Up(p.page, p.screenDc, at);
            ASSERT_EQ(p.Wrong(), "") << "after random stroke " << n;
        }
    }
}

// What a stroke may change is recorded before it, so that one undo takes
// back all of it: the page is as it was, pixel for pixel.
TEST(ToolTest, OneUndoTakesBackAWholeStroke) {
    const auto pen = [] {
        auto tool = std::make_unique<PenTool>();
        tool->SetSize(4);
        return std::unique_ptr<Tool>(std::move(tool));
    };
    const ToolCase cases[] = {
        {"pen", pen},
        {"eraser", [] { return std::unique_ptr<Tool>(std::make_unique<EraserTool>()); }},
        {"hand", [] { return std::unique_ptr<Tool>(std::make_unique<HandTool>()); }},
    };
    const QPoint stroke[] = {{32, 20}, {61, 61}, {150, 140}, {0, 149}};
    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        Page p;
        p.page.Render(&p.composedDc);
        const std::unique_ptr<Bitmap> before = Bitmap::CreateCompatible(WIDTH, HEIGHT);
        DrawingContext beforeDc(before.get());
        p.page.Render(&beforeDc);
        InkHistory history;
        const auto tool = c.make();
        tool->RecordChange(history, 0, p.page, stroke[0], stroke[0]);
        tool->Down(p.page, p.screenDc, stroke[0]);
        for (std::size_t i = 1; i < std::size(stroke); ++i) {
            tool->RecordChange(history, 0, p.page, stroke[i - 1], stroke[i]);
            tool->Move(p.page, p.screenDc, stroke[i - 1], stroke[i]);
        }
        tool->RecordChange(history, 0, p.page, stroke[3], stroke[3]);
        tool->Up(p.page, p.screenDc, stroke[3]);
        history.End(p.page);
        ASSERT_TRUE(history.Undo(0, p.page));
        p.page.Render(&p.composedDc);
        int differ = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                differ += p.composed->Pixel(x, y) != before->Pixel(x, y);
            }
        }
        EXPECT_EQ(differ, 0);
    }
}
