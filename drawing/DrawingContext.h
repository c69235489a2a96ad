// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "Bitmap.h"
#include "Brush.h"
#include "Colour.h"
#include "Font.h"
#include "Pen.h"

// A drawing target with the objects selected into it, the way the rest of
// the system draws: select a pen, brush or font (each Select returns the one
// it replaces, so callers can restore it), then draw. Everything is drawn
// without antialiasing, and rectangles exclude their right and bottom edges.
//
// A memory context draws into whatever bitmap is selected into it. A
// context with a damage listener reports every changed rectangle to it, so
// that a window can repaint that part; a window that composes what it shows
// when it paints hands out contexts that only report (see
// SetDamageOnlySurface).
class DrawingContext {
public:
    // Raster operations of the block fills and copies.
    static constexpr unsigned SRCCOPY = 0x00CC0020;
    static constexpr unsigned PATCOPY = 0x00F00021;
    static constexpr unsigned WHITENESS = 0x00FF0062;
    static constexpr unsigned BLACKNESS = 0x00000042;

    // Background modes for text.
    static constexpr int TRANSPARENT = 1;
    static constexpr int OPAQUE = 2;

    // Text placement flags.
    static constexpr unsigned DT_TOP = 0x0000;
    static constexpr unsigned DT_CENTER = 0x0001;
    static constexpr unsigned DT_RIGHT = 0x0002;
    static constexpr unsigned DT_VCENTER = 0x0004;
    static constexpr unsigned DT_BOTTOM = 0x0008;
    static constexpr unsigned DT_SINGLELINE = 0x0020;
    static constexpr unsigned DT_NOCLIP = 0x0100;

    using DamageListener = std::function<void(int x, int y, int width, int height)>;

    // A memory context with no bitmap selected: it draws nothing until one is.
    DrawingContext();
    // A context drawing straight into `surface` (not owned), such as the
    // part of a window's backing store being painted.
    explicit DrawingContext(Bitmap* surface);
    virtual ~DrawingContext();
    DrawingContext(const DrawingContext&) = delete;
    DrawingContext& operator=(const DrawingContext&) = delete;

    // A memory context compatible with `reference` (or with the screen when
    // null). Every context here is compatible with every other.
    static std::unique_ptr<DrawingContext> CreateCompatible(const DrawingContext* reference);

    Bitmap* SelectBitmap(Bitmap* bitmap);
    const Pen* SelectPen(const Pen* pen);
    const Brush* SelectBrush(const Brush* brush);
    const Font* SelectFont(const Font* font);
    Bitmap* SelectedBitmap() const { return bitmap; }
    const Pen* SelectedPen() const { return pen; }
    const Brush* SelectedBrush() const { return brush; }

    void SetDamageListener(DamageListener listener);
    // With no bitmap selected, every drawing reports the rectangle it would
    // change, clipped to width × height, and changes nothing: what it draws
    // is composed again from the page when the window paints.
    void SetDamageOnlySurface(int width, int height);
    // Drawing changes only the pixels in (left, top) to (right, bottom),
    // right and bottom exclusive, until the clip is cleared.
    void SetClipRect(int left, int top, int right, int bottom);
    void ClearClipRect();

    // Moves the current point; LineTo draws from it to (x, y) and makes that
    // the current point. A one-pixel pen leaves the end point itself undrawn;
    // a wider pen draws round ends on both points.
    void MoveTo(int x, int y);
    void LineTo(int x, int y);

    void SetPixel(int x, int y, COLORREF colour);
    COLORREF GetPixel(int x, int y) const;

    // Shapes in the rectangle (left, top) to (right, bottom), right and bottom
    // exclusive: outlined with the selected pen and filled with the selected
    // brush.
    void Ellipse(int left, int top, int right, int bottom);
    void Rectangle(int left, int top, int right, int bottom);

    // Fills (x, y, w, h) with the selected brush (PATCOPY), white or black.
    void PatBlt(int x, int y, int width, int height, unsigned rop);
    // A one-pixel frame just inside the rectangle, in the brush's colour.
    void FrameRect(int left, int top, int right, int bottom, const Brush& frameBrush);
    void FillRect(int left, int top, int right, int bottom, COLORREF colour);
    // Every pixel of colour `from` in the rectangle becomes `to`.
    void ReplaceColour(int left, int top, int right, int bottom, COLORREF from, COLORREF to);

    // Copies the w × h rectangle at (sx, sy) of `source` to (x, y) here,
    // converting between layouts. Source and target may be the same bitmap,
    // overlapping or not. Parts outside either bitmap are left out.
    void BitBlt(int x, int y, int width, int height, const DrawingContext& source, int sx, int sy);
    // The same, except that target pixels stay as they are wherever the
    // source pixel is `key`.
    void TransparentBlt(int x, int y, int width, int height, const DrawingContext& source, int sx,
                        int sy, COLORREF key);

    // Lays `over` on `under` into the w × h rectangle at (x, y) here, all
    // three at the same coordinates, in one pass: each pixel is over's, or
    // under's where over holds `key`. The same as BitBlt from `under` and
    // then TransparentBlt from `over`; without `over`, the BitBlt alone.
    void ComposeKeyed(int x, int y, int width, int height, const DrawingContext& under,
                      const DrawingContext* over, COLORREF key);

    COLORREF SetTextColour(COLORREF colour);
    int SetBkMode(int mode);
    // Draws one line of text placed in the rectangle by the DT_ flags: left,
    // centred or right; at the top, centred (with DT_SINGLELINE) or at the
    // bottom. Clipped to the rectangle unless DT_NOCLIP is given.
    void DrawText(const QString& text, int left, int top, int right, int bottom, unsigned flags);

private:
    // The pixels drawing may change, right and bottom exclusive: the
    // bitmap's (or the damage-only surface's), within the clip.
    struct Area {
        int left;
        int top;
        int right;
        int bottom;
        bool Contains(int x, int y) const {
            return x >= left && y >= top && x < right && y < bottom;
        }
    };
    Area Drawable() const;
    void Damage(int x, int y, int width, int height);
    void FillSpan(int x0, int x1, int y, COLORREF colour);
    void StampDisc(int x, int y, int diameter, COLORREF colour);
    void CopyBlock(int x, int y, int width, int height, const DrawingContext& source, int sx,
                   int sy, bool transparent, COLORREF key);

    Bitmap* bitmap = nullptr;
    const Pen* pen;
    const Brush* brush;
    const Font* font;
    int currentX = 0;
    int currentY = 0;
    COLORREF textColour = 0;
    int bkMode = OPAQUE;
    DamageListener damageListener;
    int damageOnlyWidth = 0;
    int damageOnlyHeight = 0;
    bool clipped = false;
    Area clip{0, 0, 0, 0};
};
