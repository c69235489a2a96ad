// The page's two hot paths: composing the whole page, and one step of a pen
// stroke. Baselines are plain copies of the same surface bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "NotePage.h"
#include "RatioReport.h"

namespace {

struct Page {
    Page(int width, int height, bool inked)
        : paper(Bitmap::CreateDibSection(width, height)),
          screen(Bitmap::CreateCompatible(width, height)),
          screenDC(screen.get()),
          page(&screenDC, width, height),
          pen(5, 0x0000FF) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                paper->SetPixel(x, y, MakeColour(x, y, x ^ y));
            }
        }
        page.SetBackground(paper->Bits(), paper.get());
        if (inked) {
            // Scribble over the whole page.
            page.SelectPen(&pen);
            for (int y = 0; y < height; y += 8) {
                page.DrawLine(0, y, width - 1, (y * 7) % height);
            }
        }
    }
    std::unique_ptr<Bitmap> paper;
    std::unique_ptr<Bitmap> screen;
    DrawingContext screenDC;
    NotePage page;
    Pen pen;
};

constexpr int W = 1920;
constexpr int H = 1080;

// Three copies between six distinct surfaces: the bytes a full render moves
// (paper to composite, ink onto composite, composite to screen).
void BM_MemcpyThreeSurfaces(benchmark::State& state) {
    const std::size_t bytes = static_cast<std::size_t>(W) * H * 4;
    std::vector<std::vector<std::uint8_t>> surfaces(6, std::vector<std::uint8_t>(bytes, 1));
    for (auto _ : state) {
        for (int i = 0; i < 3; ++i) {
            std::memcpy(surfaces[2 * i + 1].data(), surfaces[2 * i].data(), bytes);
        }
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyThreeSurfaces)->Unit(benchmark::kMicrosecond);

void BM_RenderStepBackground(benchmark::State& state) {
    Page p(W, H, true);
    for (auto _ : state) {
        p.page.DrawBackground(p.page.CompositeDC(), 0, 0, W, H);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderStepBackground)->Unit(benchmark::kMicrosecond);

void BM_RenderStepInk(benchmark::State& state) {
    Page p(W, H, true);
    for (auto _ : state) {
        p.page.CompositeDC()->TransparentBlt(0, 0, W, H, *p.page.InkDC(), 0, 0, KeyColour);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RenderStepInk)->Unit(benchmark::kMicrosecond);

void BM_Render(benchmark::State& state) {
    Page p(W, H, true);
    for (auto _ : state) {
        p.page.Render(&p.screenDC);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Render)->Unit(benchmark::kMicrosecond);

// One move of the pen: a short width-5 segment on both page layers and on the
// screen. Its cost must not depend on the page's size or its ink.
void BM_PenMove(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Page p(width, height, state.range(2) != 0);
    int x = 20, y = 20;
    for (auto _ : state) {
        const int nx = 20 + (x + 3) % 200;
        const int ny = 20 + (y + 2) % 200;
        p.page.SelectPen(&p.pen);
        p.page.DrawLine(x, y, nx, ny);
        const Pen* previous = p.screenDC.SelectPen(&p.pen);
        p.screenDC.MoveTo(x, y);
        p.screenDC.LineTo(nx, ny);
        p.screenDC.SelectPen(previous);
        x = nx;
        y = ny;
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PenMove)
    ->Args({240, 320, 0})
    ->Args({W, H, 0})
    ->Args({W, H, 1})
    ->Args({3840, 2160, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(argc, argv,
                         {
                             // Render copies the paper, lays the ink over it and copies the
                             // result out: three surfaces' worth of bytes.
                             {"BM_Render", "BM_MemcpyThreeSurfaces",
                              "Render 1920x1080 / three surface memcpys (aim 1.5)", 1.5},
                             {"BM_RenderStepBackground", "BM_MemcpyThreeSurfaces",
                              "  of which paper to composite / three memcpys", 0},
                             {"BM_RenderStepInk", "BM_MemcpyThreeSurfaces",
                              "  of which ink onto composite / three memcpys", 0},
                             {"BM_PenMove/1920/1080/1", "BM_Render",
                              "pen move / Render, 1920x1080 inked (aim 0.01)", 0.01},
                             {"BM_PenMove/240/320/0", "BM_PenMove/1920/1080/0",
                              "pen move 240x320 / 1920x1080 blank", 0},
                             {"BM_PenMove/1920/1080/1", "BM_PenMove/1920/1080/0",
                              "pen move 1920x1080 inked / blank", 0},
                             {"BM_PenMove/3840/2160/1", "BM_PenMove/1920/1080/1",
                              "pen move 3840x2160 / 1920x1080 inked", 0},
                         });
}
