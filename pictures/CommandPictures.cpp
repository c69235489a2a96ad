// SPDX-License-Identifier: GPL-3.0-or-later
#include "CommandPictures.h"

#include <QImage>
#include <memory>

#include "Bitmap.h"
#include "DrawingContext.h"

namespace {

constexpr COLORREF BLACK = 0x000000;

QPixmap Transparent(const Bitmap& bitmap) {
    QImage image = bitmap.ToImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((row[x] & 0xFFFFFFu) == 0xFF00FFu) {
                row[x] = 0;
            }
        }
    }
    return QPixmap::fromImage(image);
}

// A solid triangle pointing left (dir -1) or right (dir 1), its tip at
// (tipX, 7), its base four columns away and seven rows tall.
void Triangle(DrawingContext& dc, int tipX, int dir) {
    for (int i = 0; i < 4; ++i) {
        const int x = tipX - dir * i;
        dc.FillRect(x, 7 - i, x + 1, 8 + i, BLACK);
    }
}

}  // namespace

QPixmap CommandPictures::Button(int index) {
    auto bitmap = Bitmap::CreateCompatible(BUTTON_WIDTH, BUTTON_HEIGHT);
    DrawingContext dc(bitmap.get());
    dc.FillRect(0, 0, BUTTON_WIDTH, BUTTON_HEIGHT, KeyColour);
    switch (index) {
        case 0: {  // tools: a pen, nib at the lower left
            const Pen body(2, 0x0050A0);
            dc.SelectPen(&body);
            dc.MoveTo(4, 10);
            dc.LineTo(11, 3);
            dc.SelectPen(nullptr);
            dc.SetPixel(2, 12, BLACK);
            dc.SetPixel(3, 11, BLACK);
            dc.SetPixel(3, 12, BLACK);
            break;
        }
        case 1:  // first page: a bar and a left-pointing triangle
            dc.FillRect(3, 3, 5, 12, BLACK);
            Triangle(dc, 6, -1);
            break;
        case 2:  // previous page
            Triangle(dc, 5, -1);
            break;
        case 3:  // next page
            Triangle(dc, 8, 1);
            break;
        case 4:  // last page: a right-pointing triangle and a bar
            Triangle(dc, 7, 1);
            dc.FillRect(9, 3, 11, 12, BLACK);
            break;
        default: {  // new note: a sparkle
            const COLORREF gold = 0x00C0FF;
            dc.FillRect(6, 2, 8, 13, gold);
            dc.FillRect(1, 6, 13, 8, gold);
            dc.FillRect(4, 4, 10, 10, gold);
            dc.SetPixel(7, 7, 0xFFFFFF);
            break;
        }
    }
    return Transparent(*bitmap);
}

QImage CommandPictures::ProgramIconImage(int size) {
    const QImage image(QStringLiteral(":/padwick/icon/%1.png").arg(size));
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

QIcon CommandPictures::ProgramIcon() {
    QIcon icon;
    for (const int size : PROGRAM_ICON_SIZES) {
        icon.addPixmap(QPixmap::fromImage(ProgramIconImage(size)));
    }
    return icon;
}
