// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pictures.h"

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr COLORREF OUTLINE = 0x404040;
constexpr COLORREF SHADOW = 0x8C8C8C;
constexpr COLORREF PANEL = 0xF4F4F4;
constexpr COLORREF TAB = 0xDCDCDC;
constexpr COLORREF TAB_EDGE = 0x7A7A7A;
constexpr COLORREF LABEL = 0x303030;
constexpr COLORREF GLASS = 0xF0E8DC;
constexpr COLORREF CORK = 0x3C6496;
constexpr COLORREF SHINE = 0xFFFFFF;

QColor ToQColor(COLORREF c) {
    return QColor(RedOf(c), GreenOf(c), BlueOf(c));
}

// Three quarters of a colour, for the ruled lines and the folded corner of
// a sheet in that colour.
COLORREF Darker(COLORREF c) {
    return MakeColour(RedOf(c) * 3 / 4, GreenOf(c) * 3 / 4, BlueOf(c) * 3 / 4);
}

// A picture drawn in the coordinates of its size at scale 1, `scale` times
// larger. Nothing is smoothed, so every pixel is either a colour drawn here
// or the magenta ground.
class Canvas {
public:
    Canvas(QSize size, int scale) : image(size * scale, QImage::Format_RGB32) {
        image.fill(ToQColor(KeyColour));
        painter.begin(&image);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setRenderHint(QPainter::TextAntialiasing, false);
        painter.scale(scale, scale);
        painter.setPen(Qt::NoPen);
    }

    void Fill(qreal x, qreal y, qreal w, qreal h, COLORREF c) {
        painter.fillRect(QRectF(x, y, w, h), ToQColor(c));
    }
    // A box with a one-pixel border.
    void Box(const QRectF& r, COLORREF border, COLORREF fill) {
        Fill(r.x(), r.y(), r.width(), r.height(), border);
        Fill(r.x() + 1, r.y() + 1, r.width() - 2, r.height() - 2, fill);
    }
    void Shape(const QPainterPath& path, COLORREF c) { painter.fillPath(path, ToQColor(c)); }
    void Polygon(const QPolygonF& polygon, COLORREF c) {
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        Shape(path, c);
    }
    // A line through pixel centres, `width` pixels wide with round ends.
    void Stroke(const QPainterPath& path, qreal width, COLORREF c) {
        painter.strokePath(path,
                           QPen(ToQColor(c), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    void Label(const QRectF& r, const QString& text, int pixels, COLORREF c) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setStyleHint(QFont::SansSerif, QFont::NoAntialias);
        font.setStyleStrategy(QFont::NoAntialias);
        font.setPixelSize(pixels);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(ToQColor(c));
        painter.drawText(r, Qt::AlignHCenter | Qt::AlignTop, text);
        painter.setPen(Qt::NoPen);
    }

    QImage Finish() {
        painter.end();
        return image;
    }

private:
    QImage image;
    QPainter painter;
};

// The palette's tabs, down the left side, and the panel on the right. The
// boxes match the palette's tap areas, and leave room inside for the
// previews the palette draws over them: the size dot and number under
// "Size", the ink pot under "Ink", the note sheet under "Note".
struct Tab {
    QRectF box;
    const char* label;
};
const Tab TABS[] = {
    {QRectF(4, 8, 40, 41), "Size"},
    {QRectF(4, 51, 40, 47), "Ink"},
    {QRectF(4, 102, 40, 46), "Note"},
};
const QRectF PANEL_BOX(47, 3, 146, 149);

QImage PagePicture(int page, int scale) {
    Canvas canvas(Pictures::PAGE_SIZE, scale);
    if (page != 0) {
        canvas.Fill(PANEL_BOX.x() + 2, PANEL_BOX.y() + 2, PANEL_BOX.width(), PANEL_BOX.height(),
                    SHADOW);
        canvas.Box(PANEL_BOX, OUTLINE, PANEL);
    }
    for (int i = 0; i < 3; ++i) {
        const QRectF& box = TABS[i].box;
        if (i + 1 == page) {
            // The open tab runs into the panel, through the panel's border.
            canvas.Fill(box.x() + 2, box.y() + 2, PANEL_BOX.x() - box.x() - 2, box.height(),
                        SHADOW);
            canvas.Box(QRectF(box.x(), box.y(), PANEL_BOX.x() + 1 - box.x(), box.height()), OUTLINE,
                       PANEL);
            canvas.Fill(PANEL_BOX.x(), box.y() + 1, 1, box.height() - 2, PANEL);
        } else {
            canvas.Fill(box.x() + 1, box.y() + 1, box.width(), box.height(), SHADOW);
            canvas.Box(box, TAB_EDGE, TAB);
        }
        canvas.Label(QRectF(box.x(), box.y() + 1, box.width(), 11),
                     QString::fromLatin1(TABS[i].label), 9, LABEL);
    }
    return canvas.Finish();
}

// A wave across the sample, one period long, drawn with the pen width the
// sample stands for.
QImage SizeSample(int size, int scale) {
    Canvas canvas(Pictures::SIZE_SAMPLE_SIZE, scale);
    const int width = Pictures::SAMPLE_WIDTHS[size];
    // An odd width is centred on a pixel, an even one between two.
    const qreal middle = width % 2 ? 12.5 : 12.0;
    QPainterPath wave;
    const int left = 8;
    const int right = 108;
    for (int x = left; x <= right; ++x) {
        const qreal y = middle - 5.0 * std::sin(2.0 * M_PI * (x - left) / (right - left));
        const QPointF point(x + 0.5, y);
        if (x == left) {
            wave.moveTo(point);
        } else {
            wave.lineTo(point);
        }
    }
    canvas.Stroke(wave, width, 0x000000);
    return canvas.Finish();
}

// A round-shouldered ink bottle full of its ink, with a cork.
QImage InkPot(int ink, int scale) {
    Canvas canvas(Pictures::INK_POT_SIZE, scale);
    const COLORREF colour = Pictures::INK_COLOURS[ink];
    canvas.Fill(7, 30, 20, 1, SHADOW);
    QPainterPath body;
    body.addRoundedRect(QRectF(5, 10, 22, 20), 5, 5);
    canvas.Shape(body, OUTLINE);
    QPainterPath inside;
    inside.addRoundedRect(QRectF(6, 11, 20, 18), 4, 4);
    canvas.Shape(inside, GLASS);
    QPainterPath filled;
    filled.addRoundedRect(QRectF(6, 14, 20, 15), 4, 4);
    canvas.Shape(filled, colour);
    canvas.Fill(10, 14, 12, 2, colour);
    canvas.Box(QRectF(12, 6, 8, 6), OUTLINE, GLASS);
    canvas.Box(QRectF(11, 2, 10, 5), OUTLINE, CORK);
    canvas.Fill(13, 3, 2, 3, Darker(CORK));
    // Light on the glass.
    canvas.Fill(8, 15, 2, 9, SHINE);
    canvas.Fill(8, 12, 4, 1, SHINE);
    return canvas.Finish();
}

// A sheet of ruled paper in the note colour with its corner turned down.
// The outer three pixels stay transparent, so that a frame drawn around the
// swatch shows.
QImage NoteSwatch(int note, int scale) {
    Canvas canvas(Pictures::NOTE_SWATCH_SIZE, scale);
    const COLORREF colour = Pictures::NOTE_COLOURS[note];
    const qreal left = 8, top = 10, right = 34, bottom = 37, fold = 8;
    canvas.Polygon(QPolygonF({QPointF(left + 2, top + 2), QPointF(right + 2, top + fold + 2),
                              QPointF(right + 2, bottom + 2), QPointF(left + 2, bottom + 2)}),
                   SHADOW);
    const QPolygonF sheet({QPointF(left, top), QPointF(right - fold, top),
                           QPointF(right, top + fold), QPointF(right, bottom),
                           QPointF(left, bottom)});
    canvas.Polygon(sheet, OUTLINE);
    canvas.Polygon(QPolygonF({QPointF(left + 1, top + 1), QPointF(right - fold - 0.5, top + 1),
                              QPointF(right - 1, top + fold + 0.5), QPointF(right - 1, bottom - 1),
                              QPointF(left + 1, bottom - 1)}),
                   colour);
    for (qreal y = top + 11; y < bottom - 3; y += 5) {
        canvas.Fill(left + 4, y, right - left - 8, 1, Darker(colour));
    }
    canvas.Polygon(QPolygonF({QPointF(right - fold, top), QPointF(right - fold, top + fold + 1),
                              QPointF(right + 1, top + fold + 1)}),
                   OUTLINE);
    canvas.Polygon(
        QPolygonF({QPointF(right - fold + 1, top + 2), QPointF(right - fold + 1, top + fold),
                   QPointF(right - 1, top + fold)}),
        Darker(colour));
    return canvas.Finish();
}

int IndexOf(const int* first, const int* last, int number) {
    const int* found = std::find(first, last, number);
    return found == last ? -1 : static_cast<int>(found - first);
}

}  // namespace

QSize Pictures::SizeOf(int number) {
    if (IndexOf(PAGES.begin(), PAGES.end(), number) >= 0) {
        return PAGE_SIZE;
    }
    if (IndexOf(SIZE_SAMPLES.begin() + 1, SIZE_SAMPLES.end(), number) >= 0) {
        return SIZE_SAMPLE_SIZE;
    }
    if (IndexOf(INK_POTS.begin() + 1, INK_POTS.end(), number) >= 0) {
        return INK_POT_SIZE;
    }
    if (IndexOf(NOTE_SWATCHES.begin() + 1, NOTE_SWATCHES.end(), number) >= 0) {
        return NOTE_SWATCH_SIZE;
    }
    return QSize();
}

QImage Pictures::Load(int number, int scale) {
    scale = std::max(1, scale);
    int index = IndexOf(PAGES.begin(), PAGES.end(), number);
    if (index >= 0) {
        return PagePicture(index, scale);
    }
    index = IndexOf(SIZE_SAMPLES.begin() + 1, SIZE_SAMPLES.end(), number);
    if (index >= 0) {
        return SizeSample(index + 1, scale);
    }
    index = IndexOf(INK_POTS.begin() + 1, INK_POTS.end(), number);
    if (index >= 0) {
        return InkPot(index + 1, scale);
    }
    index = IndexOf(NOTE_SWATCHES.begin() + 1, NOTE_SWATCHES.end(), number);
    if (index >= 0) {
        return NoteSwatch(index + 1, scale);
    }
    return QImage();
}

std::unique_ptr<Bitmap> Pictures::LoadBitmap(int number, int scale) {
    const QImage image = Load(number, scale);
    if (image.isNull()) {
        return nullptr;
    }
    auto bitmap = Bitmap::CreateCompatible(image.width(), image.height());
    const std::size_t rowBytes = static_cast<std::size_t>(image.width()) * 4;
    for (int y = 0; y < image.height(); ++y) {
        std::memcpy(bitmap->ScanLine(y), image.constScanLine(y), rowBytes);
    }
    return bitmap;
}
