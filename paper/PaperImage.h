// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

#include "Bitmap.h"
#include "Colour.h"
#include "PixelMemory.h"
#include "TintTable.h"

// The paper behind every page: what the screen showed under the window when
// the program started, tinted toward a note colour. So that a new colour or
// opacity can be applied without capturing the screen again, the picture is
// kept, but only as what the tint dropped: the tint maps several values of
// a channel to one, and for each pixel the kept bits tell which of them the
// picture held. With the tint in the paper that gives the picture back
// exactly, in a fraction of its memory (at opacity 80, 9 bits a pixel
// instead of the picture's 32; at 0 nothing; at 100 all 24 bits), packed
// row by row. A paper that is never tinted anew (the notifier's) keeps
// none of it.
//
// The paper is in screen layout, so the pages compose it with their ink
// without converting; it is written in one pass from the picture. Its pixels
// change only here.
class PaperImage {
public:
    // The note colours, indexed 1..4 by the setting "note" (entry 0 unused).
    static constexpr COLORREF noteColours[5] = {0, 0x58DEFE, 0xA1510A, 0x007FFF, 0xB2B2B2};
    static COLORREF NoteColour(int index);

    // Whose a captured picture's memory is.
    enum class PictureUse {
        // The caller's: it is only read.
        Read,
        // This program's alone, and read by nothing else once the paper has
        // it (the X11 grab's shared segment): a picture of the page's size
        // and rows is tinted in place, and the paper moves into it at
        // SettleCapture, instead of a second picture's worth of fresh memory.
        MayTake,
    };

    // Whether the paper may be tinted anew (Retint), and so keeps what the
    // tint dropped of the picture.
    enum class Retints { Yes, Never };

    PaperImage(int pageWidth, int pageHeight, Retints retints = Retints::Yes);
    virtual ~PaperImage();

    // Takes `picture` (what the screen shows under the page, top-left
    // aligned) as the untinted paper; where it is null or smaller than the
    // page the sheet is white. Tints it and keeps what a later Retint needs;
    // the picture itself is not held on to.
    void CapturePaper(const QImage& picture, COLORREF colour, int opacity);
    // The same for a picture that arrives in parts, top first: rows `top`
    // to `top` + `rows` - 1 of it are there. The part at the top (0) starts
    // the capture, and `picture` must be in Format_RGB32 or Format_ARGB32.
    void CapturePaperRows(const QImage& picture, int top, int rows, COLORREF colour, int opacity,
                          PictureUse use = PictureUse::Read);
    // CapturePaperRows with the note colour `noteIndex` (see NoteColour)
    // and `opacity` fixed now, for a picture that comes later, maybe on
    // another thread (ScreenCapture::prepare).
    std::function<void(const QImage&, int, int, bool)> CapturerFor(int noteIndex, int opacity);
    // Once the capture's rows are all in, on the thread that uses the
    // paper: a picture taken (PictureUse::MayTake) becomes the paper's
    // memory. Until then such a paper does not show the capture.
    void SettleCapture();
    // Tints the captured picture again: each byte v becomes v × keep +
    // c × take, truncated, with take = opacity / 100 (opacity above 100
    // counts as 100, below 1 leaves the picture as it is). The next render
    // of a page shows the new tint. A paper made with Retints::Never keeps
    // nothing to start from and stays as it is.
    void Retint(COLORREF colour, int opacity);
    // The bytes kept of the picture for Retint: a row of them for each
    // covered row, or one row to tint through when the paper never retints.
    std::size_t KeptBytes() const {
        const int rows = retints == Retints::Yes ? coveredHeight : std::min(coveredHeight, 1);
        return tint->RowBytes(coveredWidth) * static_cast<std::size_t>(rows);
    }

    // Lent to the pages, which only copy from it.
    Bitmap* BackgroundBitmap() const { return backgroundBitmap.get(); }
    int PageWidth() const { return pageWidth; }
    int PageHeight() const { return pageHeight; }

private:
    // Starts a capture of `picture` with a new tint: the kept bits made
    // ready, the paper white where the picture does not reach, and where the
    // tint goes chosen.
    void BeginCapture(const QImage& picture, COLORREF colour, int opacity, PictureUse use);

    int pageWidth;
    int pageHeight;
    Retints retints;
    std::unique_ptr<Bitmap> backgroundBitmap;
    // The part of the page the picture covered; white beyond it.
    int coveredWidth = 0;
    int coveredHeight = 0;
    // The tint in the paper now, and per covered row the bits it dropped,
    // an equal number per channel, blue lowest, pixel after pixel.
    std::unique_ptr<TintTable> tint;
    // With Retints::Never, one row's worth, written over for each row.
    PixelMemory::Block kept;
    // A picture being tinted in place, and the one whose memory the paper
    // has moved into; each keeps its memory mapped.
    QImage tintedInPlace;
    QImage heldPicture;
};
