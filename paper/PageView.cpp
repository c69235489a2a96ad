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
    backBuffer = Bitmap::CreateCompatible(width, height);
    // The first Render writes it whole.
    backBuffer->Prefault();
    pagePending = true;
    updateGeometry();
    update();
}

std::unique_ptr<DrawingContext> PageView::GetDC() {
    auto dc = std::make_unique<DrawingContext>();
    PrepareDC(*dc);
    return dc;
}

void PageView::PrepareDC(DrawingContext& dc) {
    dc.SelectBitmap(backBuffer.get());
    // Small enough for std::function to hold without allocating.
    dc.SetDamageListener([this](int x, int y, int w, int h) { Damage(x, y, w, h); });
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

void PageView::paintEvent(QPaintEvent* event) {
    if (!backBuffer) {
        QPainter(this).fillRect(event->rect(), Qt::black);
        return;
    }
    if (pagePending && onPaint) {
        pagePending = false;
        auto dc = GetDC();
        onPaint(*dc);
    }
    if (CopyToBackingStore(event->region())) {
        return;
    }
    QPainter painter(this);
    QImage view = backBuffer->ScreenView();
    const qreal ratio = devicePixelRatioF();
    view.setDevicePixelRatio(ratio);
    if (ratio == 1.0) {
        // Only the part asked for: a pen step repaints a few pixels, not
        // the whole page.
        const QRect part = event->rect() & view.rect();
        painter.drawImage(part.topLeft(), view, part);
    } else {
        painter.drawImage(0, 0, view);
    }
    const QRect outside = rect().adjusted(int(view.deviceIndependentSize().width()), 0, 0, 0);
    if (outside.isValid()) {
        painter.fillRect(outside, Qt::black);
    }
    const QRect below = rect().adjusted(0, int(view.deviceIndependentSize().height()), 0, 0);
    if (below.isValid()) {
        painter.fillRect(below, Qt::black);
    }
}

bool PageView::CopyToBackingStore(const QRegion& region) {
    // Qt's drawImage would make the same copy, but it hands a large one to
    // its thread pool, whose wake-ups cost more than the copy on a small
    // page. So where this paint goes to the window's backing store, and the
    // store is a plain image of 32-bit words at one device pixel per
    // logical one, the rows are copied straight in. A paint into anything
    // else (QWidget::grab, a shared painter) goes through QPainter.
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
    const QRect page(0, 0, backBuffer->Width(), backBuffer->Height());
    const QRect storeArea = image->rect().translated(-offset);
    for (const QRect& part : region) {
        const QRect shown = part & storeArea;
        if (shown.isEmpty()) {
            continue;
        }
        const QRect inPage = shown & page;
        for (int y = shown.top(); y <= shown.bottom(); ++y) {
            auto* out = reinterpret_cast<std::uint32_t*>(image->scanLine(y + offset.y())) +
                        shown.left() + offset.x();
            int x = shown.left();
            if (y >= inPage.top() && y <= inPage.bottom() && !inPage.isEmpty()) {
                const auto* in = reinterpret_cast<const std::uint32_t*>(
                                     backBuffer->Bits() +
                                     static_cast<std::size_t>(backBuffer->BytesPerRow()) * y) +
                                 inPage.left();
                // Outside the page is black.
                for (; x < inPage.left(); ++x) {
                    *out++ = 0xFF000000u;
                }
                // The alpha byte is set, as drawImage of an RGB32 image
                // would set it.
                for (int i = 0; i < inPage.width(); ++i) {
                    out[i] = in[i] | 0xFF000000u;
                }
                out += inPage.width();
                x += inPage.width();
            }
            for (; x <= shown.right(); ++x) {
                *out++ = 0xFF000000u;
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
