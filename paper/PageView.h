// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "Bitmap.h"
#include "DrawingContext.h"

class QTabletEvent;

// The drawing area of a window: a back buffer of the page's size in device
// pixels, shown as it is. Drawing through a context from GetDC() marks the
// touched rectangle for repainting, so what is drawn there appears without
// composing the page again. Pointer input arrives as stylus down, move and
// up in device pixels, from the mouse, touch (which Qt turns into mouse
// events) or a tablet pen.
class PageView : public QWidget {
    Q_OBJECT

public:
    // The left-button bit of the key-state flags of a stylus move.
    static constexpr unsigned MK_LBUTTON = 0x0001;

    explicit PageView(QWidget* parent = nullptr);
    ~PageView() override;

    // Sets the page size in device pixels and makes a black back buffer.
    void SetPageSize(int width, int height);
    int PageWidth() const { return backBuffer ? backBuffer->Width() : 0; }
    int PageHeight() const { return backBuffer ? backBuffer->Height() : 0; }

    // A fresh context over the back buffer, with a one-pixel black pen and a
    // white brush selected. Whatever it draws is shown at the next repaint.
    std::unique_ptr<DrawingContext> GetDC();
    // The same, made into a fresh context the caller holds, so that the pen's
    // moves draw without a heap allocation.
    void PrepareDC(DrawingContext& dc);
    Bitmap* BackBuffer() const { return backBuffer.get(); }

    // Draws the whole page into the back buffer before it is first shown
    // (and after SetPageSize); later repaints show the buffer as it is.
    std::function<void(DrawingContext&)> onPaint;
    std::function<void(int x, int y)> onStylusDown;
    std::function<void(unsigned keys, int x, int y)> onStylusMove;
    std::function<void(int x, int y)> onStylusUp;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;

private:
    QPoint DevicePoint(const QPointF& position) const;
    // Copies `region` of the back buffer into the backing store's image;
    // false where the store is not such an image.
    bool CopyToBackingStore(const QRegion& region);
    void Damage(int x, int y, int width, int height);

    std::unique_ptr<Bitmap> backBuffer;
    bool pagePending = true;
    // The backing store images last mapped whole, newest first (see
    // CopyToBackingStore).
    std::array<const void*, 4> preparedStores{};
};
