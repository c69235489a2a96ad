// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageView.h"

#include <QBackingStore>
#include <QInputDevice>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTabletEvent>
#include <algorithm>
#include <cmath>

#include "MemoryPrefault.h"

namespace {

// Mouse events that Qt makes up for a tablet pen whose tablet event was
// accepted would draw every stroke twice.
bool IsPenDuplicate(const QMouseEvent* event) {
    return event->device() && event->device()->type() == QInputDevice::DeviceType::Stylus;
}

unsigned KeyState(Qt::MouseButtons buttons) {
    return (buttons & Qt::LeftButton) ? PageView::MK_LBUTTON : 0u;
}

}  // namespace

PageView::PageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
}

PageView::~PageView() = default;

void PageView::SetPageSize(int width, int height) {
    pageWidth = std::max(0, width);
    pageHeight = std::max(0, height);
    scaledPage.reset();
    updateGeometry();
    update();
}

std::unique_ptr<DrawingContext> PageView::GetDC() {
    auto dc = std::make_unique<DrawingContext>();
    PrepareDC(*dc);
    return dc;
}

void PageView::PrepareDC(DrawingContext& dc) {
    dc.SelectBitmap(nullptr);
    dc.SetDamageOnlySurface(pageWidth, pageHeight);
    // Small enough for std::function to hold without allocating.
    dc.SetDamageListener([this](int x, int y, int w, int h) { Damage(x, y, w, h); });
}

void PageView::Compose(Bitmap& target, const QRect& area) const {
    DrawingContext dc(&target);
    dc.SetClipRect(area.left(), area.top(), area.right() + 1, area.bottom() + 1);
    if (onCompose) {
        onCompose(dc, area);
    } else {
        dc.FillRect(area.left(), area.top(), area.right() + 1, area.bottom() + 1, 0);
    }
}

QImage PageView::Shown() const {
    auto page = Bitmap::CreateCompatible(pageWidth, pageHeight);
    Compose(*page, QRect(0, 0, pageWidth, pageHeight));
    return page->ToImage();
}

COLORREF PageView::ShownPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= pageWidth || y >= pageHeight) {
        return 0;
    }
    // Only the one pixel is composed; the rest of the bitmap is never
    // written, so costs no memory.
    auto page = Bitmap::CreateCompatible(pageWidth, pageHeight);
    Compose(*page, QRect(x, y, 1, 1));
    return page->Pixel(x, y);
}

QSize PageView::sizeHint() const {
    const qreal ratio = devicePixelRatioF();
    return QSize(qCeil(PageWidth() / ratio), qCeil(PageHeight() / ratio));
}

void PageView::Damage(int x, int y, int width, int height) {
    const qreal ratio = devicePixelRatioF();
    // One more logical pixel on each side: device pixels need not fall on
    // whole logical ones.
    update(QRect(std::floor(x / ratio) - 1, std::floor(y / ratio) - 1, std::ceil(width / ratio) + 2,
                 std::ceil(height / ratio) + 2));
}

// Not QWidget's, which repaint the whole widget for a focus frame: the page
// draws none, and a repaint of all of it is a screen's worth sent to the
// display server again, at the window's first showing and at every change
// of focus.
void PageView::focusInEvent(QFocusEvent*) {}

void PageView::focusOutEvent(QFocusEvent*) {}

void PageView::paintEvent(QPaintEvent* event) {
    if (pageWidth == 0 || pageHeight == 0) {
        QPainter(this).fillRect(event->rect(), Qt::black);
        return;
    }
    if (ComposeIntoBackingStore(event->region())) {
        scaledPage.reset();
        return;
    }
    // A paint that cannot go straight into the store: the damaged part is
    // composed into a page of device pixels, which QPainter scales.
    const qreal ratio = devicePixelRatioF();
    const QRect page(0, 0, pageWidth, pageHeight);
    if (!scaledPage) {
        // Shown whole below, so composed whole the first time.
        scaledPage = Bitmap::CreateCompatible(pageWidth, pageHeight);
        Compose(*scaledPage, page);
    }
    const QRect asked = event->rect();
    const QRect device = QRect(QPoint(static_cast<int>(std::floor(asked.left() * ratio)) - 1,
                                      static_cast<int>(std::floor(asked.top() * ratio)) - 1),
                               QPoint(static_cast<int>(std::ceil((asked.right() + 1) * ratio)),
                                      static_cast<int>(std::ceil((asked.bottom() + 1) * ratio)))) &
                         page;
    if (!device.isEmpty()) {
        Compose(*scaledPage, device);
    }
    QPainter painter(this);
    QImage view = scaledPage->ScreenView();
    view.setDevicePixelRatio(ratio);
    if (ratio == 1.0) {
        // Only the part asked for: a pen step repaints a few pixels, not
        // the whole page.
        const QRect part = asked & view.rect();
        painter.drawImage(part.topLeft(), view, part);
    } else {
        painter.drawImage(0, 0, view);
    }
    // Past the page's last logical pixel, rounded up: at a fractional ratio
    // the page ends inside a logical pixel, whose black would cover its
    // last device pixels.
    const QSizeF pageSize = view.deviceIndependentSize();
    const QRect outside = rect().adjusted(static_cast<int>(std::ceil(pageSize.width())), 0, 0, 0);
    if (outside.isValid()) {
        painter.fillRect(outside, Qt::black);
    }
    const QRect below = rect().adjusted(0, static_cast<int>(std::ceil(pageSize.height())), 0, 0);
    if (below.isValid()) {
        painter.fillRect(below, Qt::black);
    }
    if (ratio == 1.0) {
        // A grab or a shared painter: rare, so its page is not kept.
        scaledPage.reset();
    }
}

bool PageView::ComposeIntoBackingStore(const QRegion& region) {
    // Where this paint goes to the window's backing store, and the store is
    // a plain image of 32-bit words at one device pixel per logical one,
    // the page is composed straight into it: no copy of the page is kept
    // here, and none is made on the way. A paint into anything else
    // (QWidget::grab, a shared painter) goes through QPainter.
    QPoint redirection;
    QBackingStore* store = backingStore();
    const QPaintDevice* device = redirected(&redirection);
    auto* image = store ? dynamic_cast<QImage*>(store->paintDevice()) : nullptr;
    if (!image || device != image || sharedPainter() || image->devicePixelRatio() != 1.0 ||
        devicePixelRatioF() != 1.0 ||
        (image->format() != QImage::Format_RGB32 &&
         image->format() != QImage::Format_ARGB32_Premultiplied &&
         image->format() != QImage::Format_ARGB32)) {
        return false;
    }
    // Where this widget lies in the image.
    const QPoint offset = -redirection;
    if (offset.x() < 0 || offset.y() < 0 || offset.x() >= image->width() ||
        offset.y() >= image->height()) {
        return false;
    }
    // A new store (the first paint, a resize) is mapped whole in one call
    // before it is written, instead of page by page as the rows go in. On
    // Wayland the store takes turns among a few buffers; each is mapped
    // once, not at every turn.
    if (std::find(preparedStores.begin(), preparedStores.end(), image->constBits()) ==
        preparedStores.end()) {
        std::rotate(preparedStores.rbegin(), preparedStores.rbegin() + 1, preparedStores.rend());
        preparedStores.front() = image->constBits();
        MemoryPrefault::ForWriting(image->bits(), static_cast<std::size_t>(image->sizeInBytes()));
    }
    const int rowBytes = static_cast<int>(image->bytesPerLine());
    std::uint8_t* origin =
        image->bits() + static_cast<std::size_t>(rowBytes) * offset.y() + offset.x() * 4;
    const int shownWidth = image->width() - offset.x();
    const int shownHeight = image->height() - offset.y();
    // The part of the store this widget covers, at the page's coordinates.
    auto target = Bitmap::WrapScreen(origin, shownWidth, shownHeight, rowBytes);
    const QRect page(0, 0, pageWidth, pageHeight);
    const QRect storeArea(0, 0, shownWidth, shownHeight);
    for (const QRect& asked : region) {
        const QRect shown = asked & storeArea;
        if (shown.isEmpty()) {
            continue;
        }
        const QRect inPage = shown & page;
        if (!inPage.isEmpty()) {
            Compose(*target, inPage);
            if (image->format() != QImage::Format_RGB32) {
                // A store with alpha (Wayland's) shows a word without it
                // as a hole; a paper not yet taken from the screen is such.
                for (int y = inPage.top(); y <= inPage.bottom(); ++y) {
                    auto* out =
                        reinterpret_cast<std::uint32_t*>(target->ScanLine(y)) + inPage.left();
                    for (int i = 0; i < inPage.width(); ++i) {
                        out[i] |= 0xFF000000u;
                    }
                }
            }
        }
        // Outside the page is black.
        for (const QRect& outside : QRegion(shown).subtracted(inPage)) {
            for (int y = outside.top(); y <= outside.bottom(); ++y) {
                auto* out = reinterpret_cast<std::uint32_t*>(target->ScanLine(y)) + outside.left();
                std::fill(out, out + outside.width(), 0xFF000000u);
            }
        }
    }
    return true;
}

QPoint PageView::DevicePoint(const QPointF& position) const {
    const qreal ratio = devicePixelRatioF();
    return QPoint(static_cast<int>(std::floor(position.x() * ratio)),
                  static_cast<int>(std::floor(position.y() * ratio)));
}

void PageView::mousePressEvent(QMouseEvent* event) {
    if (IsPenDuplicate(event) || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint p = DevicePoint(event->position());
    if (onStylusDown) {
        onStylusDown(p.x(), p.y());
    }
}

void PageView::mouseMoveEvent(QMouseEvent* event) {
    if (IsPenDuplicate(event)) {
        event->ignore();
        return;
    }
    const QPoint p = DevicePoint(event->position());
    if (onStylusMove) {
        onStylusMove(KeyState(event->buttons()), p.x(), p.y());
    }
}

void PageView::mouseReleaseEvent(QMouseEvent* event) {
    if (IsPenDuplicate(event) || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint p = DevicePoint(event->position());
    if (onStylusUp) {
        onStylusUp(p.x(), p.y());
    }
}

void PageView::tabletEvent(QTabletEvent* event) {
    const QPoint p = DevicePoint(event->position());
    switch (event->type()) {
        case QEvent::TabletPress:
            if (onStylusDown) {
                onStylusDown(p.x(), p.y());
            }
            break;
        case QEvent::TabletMove:
            if (onStylusMove) {
                onStylusMove(KeyState(event->buttons()), p.x(), p.y());
            }
            break;
        case QEvent::TabletRelease:
            if (onStylusUp) {
                onStylusUp(p.x(), p.y());
            }
            break;
        default:
            event->ignore();
            return;
    }
    event->accept();
}
