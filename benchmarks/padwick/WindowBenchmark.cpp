// SPDX-License-Identifier: GPL-3.0-or-later
// The note window's drawing paths as the program runs them, on Qt's
// offscreen platform: Render, RenderRect and a pen step at every pen width,
// each with the repaint of what it touched into the window's backing store,
// on a small and a screen-sized page, empty and full of ink; then the page
// turn and the new note. Baselines are plain copies over the buffers the
// operation itself reads and writes, timed in the same run.
#include <fcntl.h>
#include <unistd.h>
#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "AllocationCount.h"
#include "BenchTable.h"
#include "NoteBook.h"
#include "NotePage.h"
#include "NoteWindow.h"
#include "PageView.h"
#include "PaperImage.h"
#include "SettingsStore.h"
#include "TintTable.h"

namespace {

struct Size {
    int width;
    int height;
};

QString Label(const Size& s, bool inked) {
    return QStringLiteral("%1x%2 %3").arg(s.width).arg(s.height).arg(inked ? "inked" : "empty");
}

// Paints whatever the window has marked for repainting, now.
void Flush(NoteWindow& window) {
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    QCoreApplication::sendPostedEvents(window.GetPageView(), QEvent::UpdateRequest);
}

// Strokes across the whole page, a line every 8 rows.
void Scribble(NotePage& page) {
    const Pen pen(5, 0x0000FF);
    const Pen* previous = page.SelectPen(&pen);
    for (int y = 0; y < page.Height(); y += 8) {
        page.DrawLine(0, y, page.Width() - 1, (y * 7) % page.Height());
    }
    page.SelectPen(previous);
    page.SetDirty(false);
}

// A note window on a fresh settings folder, shown.
struct Window {
    Window(const Size& s, bool inked, int sizeIndex, const QString& folder) {
        SettingsStore().WriteSavePath(folder);
        SettingsStore().WriteSize(sizeIndex);
        SettingsStore().WriteRecentPage(1);
        window = std::make_unique<NoteWindow>();
        window->SetWindowArea(QRect(0, 0, s.width, s.height));
        window->OnInitDialog();
        window->show();
        QCoreApplication::processEvents();
        if (inked) {
            Scribble(*window->CurrentPage());
        }
        window->Viewer().Repaint();
        Flush(*window);
    }
    ~Window() {
        window->CurrentPage()->SetDirty(false);
        window->hide();
    }
    // The backing store the repaint writes to.
    QImage* Store() const { return dynamic_cast<QImage*>(window->backingStore()->paintDevice()); }
    std::unique_ptr<NoteWindow> window;
};

// The buffers a page's render reads and writes: the paper, the ink (when the
// page holds any) and the backing store it is composed into.
struct Buffers {
    explicit Buffers(const Window& w) {
        NoteWindow& nw = *w.window;
        const Bitmap* paperBitmap = nw.Paper()->BackgroundBitmap();
        paper = paperBitmap->Bits();
        paperRow = paperBitmap->BytesPerRow();
        BitmapInfo info;
        nw.CurrentPage()->InkBitmapInfo(info);
        inkRow = info.bytesPerRow;
        // What a layer of plain 32-bit words would read: the ink's words in
        // memory of their own, whatever form the layer keeps them in.
        if (info.pixels) {
            const Bitmap& layer = *nw.CurrentPage()->InkDC()->SelectedBitmap();
            inkCopy.resize(static_cast<std::size_t>(inkRow) * info.height);
            for (int y = 0; y < info.height; ++y) {
                layer.ReadInk(y, 0, info.width,
                              reinterpret_cast<std::uint32_t*>(
                                  inkCopy.data() + static_cast<std::size_t>(inkRow) * y));
            }
        }
        QImage* image = w.Store();
        target = image ? image->bits() : nullptr;
        targetRow = image ? static_cast<int>(image->bytesPerLine()) : 0;
        targetHeight = image ? image->height() : 0;
    }
    // Row by row, the copies a compose of the rectangle would make: the
    // paper and then the ink over the target.
    void Copy(int x, int y, int w, int h) const {
        const std::uint8_t* ink = inkCopy.empty() ? nullptr : inkCopy.data();
        for (int row = y; row < std::min(y + h, targetHeight); ++row) {
            std::uint8_t* out = target + static_cast<std::size_t>(targetRow) * row + x * 4;
            const std::size_t bytes = std::min<std::size_t>(w * 4, targetRow);
            std::memcpy(out, paper + static_cast<std::size_t>(paperRow) * row + x * 4,
                        std::min<std::size_t>(bytes, paperRow));
            if (ink) {
                std::memcpy(out, ink + static_cast<std::size_t>(inkRow) * row + x * 4,
                            std::min<std::size_t>(bytes, inkRow));
            }
        }
    }
    const std::uint8_t* paper;
    int paperRow;
    std::vector<std::uint8_t> inkCopy;
    int inkRow;
    std::uint8_t* target;
    int targetRow;
    int targetHeight;
};

void RenderRows(const Size& s, bool inked, const QString& folder) {
    Window w(s, inked, 1, folder);
    NoteWindow& nw = *w.window;
    const Buffers buffers(w);
    const QString label = Label(s, inked);
    const auto render = [&] {
        auto dc = nw.GetPageView()->GetDC();
        nw.CurrentPage()->Render(dc.get());
        Flush(nw);
    };
    // Render alone, into a picture of the page, against the copies over
    // the same buffers (paper and ink into that picture).
    auto picture = Bitmap::CreateCompatible(s.width, s.height);
    const Buffers own = [&] {
        Buffers b(w);
        b.target = picture->Bits();
        b.targetRow = picture->BytesPerRow();
        b.targetHeight = picture->Height();
        return b;
    }();
    auto pictureDC = std::make_unique<DrawingContext>(picture.get());
    bench::Row(("Render " + label).toStdString(), "copies over its buffers",
               bench::Interleave([&] { nw.CurrentPage()->Render(pictureDC.get()); },
                                 [&] { own.Copy(0, 0, s.width, s.height); }),
               1.3);
    bench::Row(("Render + repaint " + label).toStdString(), "copies over its buffers",
               bench::Interleave(render, [&] { buffers.Copy(0, 0, s.width, s.height); }), 1.3);
    const int x = s.width / 2 - 32;
    const int y = s.height / 2 - 32;
    const auto renderRect = [&] {
        auto dc = nw.GetPageView()->GetDC();
        nw.CurrentPage()->RenderRect(dc.get(), x, y, 64, 64);
        Flush(nw);
    };
    bench::Row(("RenderRect 64x64 + repaint " + label).toStdString(), "copies over its rect",
               bench::Interleave(renderRect, [&] { buffers.Copy(x, y, 64, 64); }), 0);
}

// One move of the pen through the window, with the extra dot of the wider
// pens and the repaint of the touched rectangle, against a full Render.
void PenRows(const Size& s, bool inked, const QString& folder) {
    for (int sizeIndex = 1; sizeIndex <= 4; ++sizeIndex) {
        Window w(s, inked, sizeIndex, folder);
        NoteWindow& nw = *w.window;
        int x = 40;
        int y = 40;
        int steps = 0;
        nw.OnStylusDown(x, y);
        const auto step = [&] {
            // A zigzag of short segments inside a 200-pixel square.
            const int nx = 40 + (x - 40 + 3) % 200;
            const int ny = 40 + (y - 40 + ((steps++ & 64) ? 2 : 1)) % 200;
            nw.OnStylusMove(PageView::MK_LBUTTON, nx, ny);
            Flush(nw);
            x = nx;
            y = ny;
        };
        const auto render = [&] {
            auto dc = nw.GetPageView()->GetDC();
            nw.CurrentPage()->Render(dc.get());
            Flush(nw);
        };
        const auto restroke = [&] {
            nw.OnStylusUp(x, y);
            nw.OnStylusDown(x, y);
        };
        bench::Row(QStringLiteral("pen step width %1, %2")
                       .arg(NoteWindow::penWidths[sizeIndex])
                       .arg(Label(s, inked))
                       .toStdString(),
                   "Render + repaint", bench::Interleave(step, render, restroke, 15, 1.0), 0.01);
        // A stroke and its lift (the undo step closed, the last dot shown),
        // against the same stroke ended by composing the whole page.
        const auto strokeAndLift = [&] {
            nw.OnStylusDown(x, y);
            for (int i = 0; i < 20; ++i) {
                step();
            }
            nw.OnStylusUp(x, y);
            Flush(nw);
        };
        const auto strokeAndRender = [&] {
            nw.OnStylusDown(x, y);
            for (int i = 0; i < 20; ++i) {
                step();
            }
            nw.OnStylusUp(x, y);
            render();
        };
        nw.OnStylusUp(x, y);
        bench::Row(QStringLiteral("stroke of 20 moves and lift, width %1, %2")
                       .arg(NoteWindow::penWidths[sizeIndex])
                       .arg(Label(s, inked))
                       .toStdString(),
                   "the same, whole page shown", bench::Interleave(strokeAndLift, strokeAndRender),
                   1.0);
        nw.OnStylusDown(x, y);
        // Within one stroke, over ground it has covered once already: the
        // program's own path (the move and its drawing, with the view's
        // updates off so that Qt's part is left out), then the same moves as
        // the window makes them, and Qt's repaint of what they touched. The
        // path is drawn before it is measured, so that the undo step
        // already holds every tile it crosses; a tile reached for the first
        // time is taken in once per stroke, off this row.
        restroke();
        constexpr int MOVES = 200;
        std::vector<QPoint> path;
        path.reserve(2 * MOVES);
        for (int i = 0; i < 2 * MOVES; ++i) {
            x = 40 + (x - 40 + 3) % 200;
            y = 40 + (y - 40 + ((steps++ & 64) ? 2 : 1)) % 200;
            path.emplace_back(x, y);
        }
        // Twice, so that the segment from its end back to its start is
        // drawn too.
        for (int pass = 0; pass < 2; ++pass) {
            for (const QPoint& p : path) {
                nw.OnStylusMove(PageView::MK_LBUTTON, p.x(), p.y());
                Flush(nw);
            }
        }
        long own = 0;
        long withUpdate = 0;
        long repaint = 0;
        PageView* const view = nw.GetPageView();
        for (int i = 0; i < 2 * MOVES; ++i) {
            const bool updates = i >= MOVES;
            view->setUpdatesEnabled(updates);
            bench::StartCountingAllocations();
            nw.OnStylusMove(PageView::MK_LBUTTON, path[i].x(), path[i].y());
            (updates ? withUpdate : own) += bench::StopCountingAllocations();
            view->setUpdatesEnabled(true);
            bench::StartCountingAllocations();
            Flush(nw);
            repaint += bench::StopCountingAllocations();
        }
        x = path.back().x();
        y = path.back().y();
        const QString label = QStringLiteral("width %1, %2")
                                  .arg(NoteWindow::penWidths[sizeIndex])
                                  .arg(Label(s, inked));
        bench::CountRow(
            QStringLiteral("allocations in %1 pen moves, %2").arg(MOVES).arg(label).toStdString(),
            own, 0);
        bench::CountRow(
            QStringLiteral("  the same with QWidget::update, %1").arg(label).toStdString(),
            withUpdate, -1);
        bench::CountRow(QStringLiteral("  and in their repaints (Qt), %1").arg(label).toStdString(),
                        repaint, -1);
        nw.OnStylusUp(x, y);
    }
}

// Two stored notes; the page turn reads one and shows it.
void TurnRows(const Size& s, const QString& folder) {
    {
        Window w(s, true, 1, folder);
        NoteBook* book = w.window->GetNoteBook();
        book->Page()->SetDirty(true);
        book->SaveCurrent();
        Scribble(*book->NewPage(nullptr));
        book->Page()->SetDirty(true);
        book->SaveCurrent();
        book->MergeAndWriteIndex();
    }
    Window w(s, false, 1, folder);
    NoteWindow& nw = *w.window;
    NoteBook* book = nw.GetNoteBook();
    const QString path = book->PagePath(1);
    std::vector<char> bytes(static_cast<std::size_t>(QFile(path).size()));
    bool forward = true;
    const auto turn = [&] {
        nw.OnKeyDown(forward ? Qt::Key_Right : Qt::Key_Left);
        forward = !forward;
        Flush(nw);
    };
    const auto readAndRender = [&] {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (::read(fd, bytes.data(), bytes.size()) < 0) {
            std::abort();
        }
        ::close(fd);
        auto dc = nw.GetPageView()->GetDC();
        nw.CurrentPage()->Render(dc.get());
        Flush(nw);
    };
    bench::Row(("page turn, key to page shown, " + Label(s, true)).toStdString(),
               "read file + Render", bench::Interleave(turn, readAndRender, 15, 1.0), 2.0);
    const auto render = [&] {
        auto dc = nw.GetPageView()->GetDC();
        nw.CurrentPage()->Render(dc.get());
        Flush(nw);
    };
    const auto newNote = [&] {
        nw.OnCommand(NoteWindow::ID_NEW_NOTE);
        Flush(nw);
    };
    bench::Row(("new note, command to page shown, " + Label(s, false)).toStdString(),
               "Render + repaint", bench::Interleave(newNote, render, 9, 1.0), 0);
}

// The start-up tint of the captured screen, four pixels a step, against the
// loop it replaced: a pixel at a time through the tables.
void TintRows(const Size& s) {
    const TintTable tint(PaperImage::NoteColour(1), 80);
    if (!tint.Wide()) {
        std::fprintf(stderr, "the tint benchmarked does not take the wide path\n");
        std::exit(1);
    }
    std::vector<std::uint32_t> picture(static_cast<std::size_t>(s.width) * s.height);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        // Some noise over a gradient, as a screen of text and pictures.
        picture[i] =
            0xFF000000u | (seed >> 8 & 0x0F0F0F) | static_cast<std::uint32_t>(i * 0x010203);
    }
    std::vector<std::uint32_t> paper(picture.size());
    const std::size_t keptRow = tint.RowBytes(s.width);
    std::vector<std::uint8_t> kept(keptRow * s.height);
    const auto all = [&](auto row) {
        for (int y = 0; y < s.height; ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * s.width;
            row(picture.data() + at, paper.data() + at, kept.data() + keptRow * y);
        }
    };
    bench::Row(QStringLiteral("tint %1x%2").arg(s.width).arg(s.height).toStdString(),
               "per-byte table loop",
               bench::Interleave(
                   [&] {
                       all([&](const std::uint32_t* in, std::uint32_t* out, std::uint8_t* k) {
                           tint.TintRow(in, out, k, s.width);
                       });
                   },
                   [&] {
                       all([&](const std::uint32_t* in, std::uint32_t* out, std::uint8_t* k) {
                           tint.TintRowByTable(in, out, k, s.width);
                       });
                   }),
               0.75);
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1");
    QApplication app(argc, argv);
    const Size sizes[] = {{480, 640}, {1920, 1080}};
    // "turns": the page-turn rows alone, for a profiler.
    const bool turnsOnly = argc > 1 && std::strcmp(argv[1], "turns") == 0;
    for (const Size& s : sizes) {
        if (turnsOnly) {
            const QString folder = home.path() + QStringLiteral("/turns%1").arg(s.width);
            QDir().mkpath(folder);
            TurnRows(s, folder);
        }
    }
    if (turnsOnly) {
        return 0;
    }
    for (const Size& s : sizes) {
        TintRows(s);
    }
    int folderNumber = 0;
    const auto freshFolder = [&] {
        const QString folder = home.path() + QStringLiteral("/notes%1").arg(folderNumber++);
        QDir().mkpath(folder);
        return folder;
    };
    for (const Size& s : sizes) {
        for (const bool inked : {false, true}) {
            RenderRows(s, inked, freshFolder());
        }
    }
    for (const Size& s : sizes) {
        for (const bool inked : {false, true}) {
            PenRows(s, inked, freshFolder());
        }
    }
    for (const Size& s : sizes) {
        TurnRows(s, freshFolder());
    }
    return 0;
}
