#pragma once

#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>

#include "Bitmap.h"
#include "Colour.h"

// The paper behind every page: what the screen showed under the window when
// the program started, tinted toward a note colour. The untinted picture is
// kept (shared with the caller's QImage, not copied) so that a new colour or
// opacity can be applied without capturing the screen again.
//
// The paper is in screen layout, so the pages compose it with their ink
// without converting; it is written in one pass from the picture. Its pixels
// change only here.
class PaperImage {
public:
    // The note colours, indexed 1..4 by the setting "note" (entry 0 unused).
    static constexpr COLORREF noteColours[5] = {0, 0x58DEFE, 0xA1510A, 0x007FFF, 0xB2B2B2};
    static COLORREF NoteColour(int index);

    PaperImage(int pageWidth, int pageHeight);
    virtual ~PaperImage();

    // Takes `picture` (what the screen shows under the page, top-left
    // aligned) as the untinted paper; where it is null or smaller than the
    // page the sheet is white. Keeps the copy and tints it.
    void CapturePaper(const QImage& picture, COLORREF colour, int opacity);
    // CapturePaper with the note colour `noteIndex` (see NoteColour) and
    // `opacity` fixed now, for a picture that comes later, maybe on another
    // thread (ScreenCapture::prepare).
    std::function<void(const QImage&)> CapturerFor(int noteIndex, int opacity);
    // Tints the paper in place: each byte v becomes v × keep + c × take,
    // truncated, with take = opacity / 100 (opacity above 100 counts as 100,
    // below 1 changes nothing).
    void PaperBlend(COLORREF colour, int opacity);
    // Restores the captured picture and tints it again; the next render of a
    // page shows the new tint.
    void Retint(COLORREF colour, int opacity);

    // Lent to the pages, which only copy from it.
    Bitmap* BackgroundBitmap() const { return backgroundBitmap.get(); }
    int PageWidth() const { return pageWidth; }
    int PageHeight() const { return pageHeight; }

private:
    // The paper from the kept picture, tinted, in one pass.
    void Tint(COLORREF colour, int opacity);

    int pageWidth;
    int pageHeight;
    std::unique_ptr<Bitmap> backgroundBitmap;
    QImage picture;
};
