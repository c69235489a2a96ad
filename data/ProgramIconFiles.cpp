// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgramIconFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <map>
#include <tuple>
#include <vector>

#include "Pictures.h"

namespace {

// Makes the program icon for an icon theme, as PNG files at fixed sizes and one SVG, and writes
// them under a folder. The pictures start from Transparent, which turns the key colour of the
// stored picture into full transparency; Image brings that drawing to a pixel size, and Svg turns
// it into rectangles. WriteTheme drives both and hands the finished bytes to Write, stopping at
// the first failure.
struct Run {
    int x;
    int width;
    QRgb colour;
    // Compares all three fields, so a map lookup finds a run only where start, width and colour
    // all match.
    bool operator<(const Run& other) const {
        return std::tie(x, width, colour) < std::tie(other.x, other.width, other.colour);
    }
};

struct Rect {
    int x, y, width, height;
};

bool Write(const QString& path, const QByteArray& contents) {
    if (!QDir().mkpath(QFileInfo(path).path())) {
        std::fprintf(stderr, "Cannot make the folder of %s\n", qPrintable(path));
        return false;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit(), so a failure before
    // that leaves an older file at this path as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size() ||
        !file.commit()) {
        std::fprintf(stderr, "Cannot write %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    return true;
}

QByteArray PngOf(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

QImage ProgramIconFiles::Transparent(int scale) {
    QImage image =
        Pictures::Load(Pictures::PROGRAM_ICON, scale).convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Both sides are masked, so alpha plays no part in the match. A match becomes 0, which
            // is transparent black.
            row[x] = (row[x] & 0xFFFFFFu) == (KeyColour & 0xFFFFFFu) ? 0 : (row[x] | 0xFF000000u);
        }
    }
    return image;
}

QImage ProgramIconFiles::Image(int size) {
    const int base = Pictures::PROGRAM_ICON_SIZE.width();
    // Rounds up, so the drawing is never smaller than asked and is only ever reduced: with a base
    // of 32, size 48 gives (48 + 31) / 32 = 2, a drawing of 64.
    const int scale = (size + base - 1) / base;
    const QImage drawn = Transparent(scale);
    if (size % base == 0) {
        return drawn;
    }
    // Reduced with premultiplied alpha, so no magenta or black bleeds into
    // the edge pixels.
    return drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied)
        .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_ARGB32);
}

QByteArray ProgramIconFiles::Svg() {
    const QImage image = Transparent(SCALABLE_SCALE);
    std::vector<Rect> done;
    std::map<QRgb, std::vector<Rect>> byColour;
    // Runs of the previous row still open, with the rectangle each extends.
    std::map<Run, Rect> open;
    // Runs one pass beyond the last row: next stays empty there, so the rectangles that reach the
    // bottom edge are closed too.
    for (int y = 0; y <= image.height(); ++y) {
        std::map<Run, Rect> next;
        if (y < image.height()) {
            const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width();) {
                int end = x + 1;
                while (end < image.width() && row[end] == row[x]) {
                    ++end;
                }
                if (qAlpha(row[x]) != 0) {
                    const Run run{x, end - x, row[x]};
                    const auto above = open.find(run);
                    if (above != open.end()) {
                        Rect rect = above->second;
                        ++rect.height;
                        next.emplace(run, rect);
                        // Taken out once extended, so what is left in open after a row are the
                        // rectangles that ended above it. A run at x 2, width 3, on rows 0 and 1
                        // becomes one rectangle of height 2.
                        open.erase(above);
                    } else {
                        next.emplace(run, Rect{x, y, end - x, 1});
                    }
                }
                x = end;
            }
        }
        for (const auto& [run, rect] : open) {
            byColour[run.colour].push_back(rect);
        }
        open = std::move(next);
    }

    const int side = image.width();
    QByteArray svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += QStringLiteral(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%1\" height=\"%1\" "
               "viewBox=\"0 0 %1 %1\" shape-rendering=\"crispEdges\">\n")
               .arg(side)
               .toLatin1();
    for (auto& [colour, rects] : byColour) {
        // The rectangles arrive in the order they closed; this puts them by top edge, then left.
        std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
            return std::tie(a.y, a.x) < std::tie(b.y, b.x);
        });
        svg += QStringLiteral("<g fill=\"#%1\">\n")
                   .arg(colour & 0xFFFFFFu, 6, 16, QLatin1Char('0'))
                   .toLatin1();
        for (const Rect& r : rects) {
            svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\"/>\n")
                       .arg(r.x)
                       .arg(r.y)
                       .arg(r.width)
                       .arg(r.height)
                       .toLatin1();
        }
        svg += "</g>\n";
    }
    svg += "</svg>\n";
    return svg;
}

bool ProgramIconFiles::WriteTheme(const QString& folder, const QString& name) {
    const QString theme = folder + QStringLiteral("/hicolor/");
    // Files written before a failure stay in the folder.
    for (const int size : SIZES) {
        const QString path =
            theme + QStringLiteral("%1x%1/apps/").arg(size) + name + QStringLiteral(".png");
        if (!Write(path, PngOf(Image(size)))) {
            return false;
        }
    }
    return Write(theme + QStringLiteral("scalable/apps/") + name + QStringLiteral(".svg"), Svg());
}
