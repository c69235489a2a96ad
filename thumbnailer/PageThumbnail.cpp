// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageThumbnail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtEndian>
#include <cerrno>

#include "Colour.h"
#include "FileError.h"
#include "OffscreenSurface.h"
#include "PageFile.h"
#include "StoreFiles.h"

// Checks the file's type and header, loads the page into an offscreen surface, then copies its
// pixels into an image with white behind the ink. `error` must point to an empty string on entry:
// its emptiness is what lets each stage go on, and success leaves it untouched. One descriptor
// serves both the header check and the full read, so both see the same file even if the path is
// replaced meanwhile.
QImage PageThumbnail::Make(const QString& path, int size, QString* error) {
    // Without blocking: a pipe given as the file must not stop the caller.
    const int fd = ::open(StoreFiles::Encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *error = FileError(QStringLiteral("read"), path, errno).Message();
        return QImage();
    }
    struct stat status {};
    char header[PageFile::HEADER_LENGTH] = {};
    std::size_t got = 0;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *error = FileError(QStringLiteral("read"), path, 0, QStringLiteral("not a plain file"))
                     .Message();
    } else {
        // Caught here so that a failed read still reaches the close below.
        try {
            got = StoreFiles::ReadAt(fd, header, sizeof header, 0, path);
        } catch (const FileError& failure) {
            *error = failure.Message();
        }
    }
    // The header starts zeroed, so after a failed read both sides decode as 0; the bytes 07 00 00
    // 00 give 7.
    const int height = qFromLittleEndian<qint32>(header + 6);
    const int width = qFromLittleEndian<qint32>(header + 10);
    // The limits are checked before a surface of this size is created, and the product is taken in
    // 64 bits so that it cannot overflow.
    if (error->isEmpty() &&
        (got != sizeof header || PageFile::VersionOf(header) <= 0 || width <= 0 || height <= 0 ||
         width > PageFile::MAX_SIDE || height > PageFile::MAX_SIDE ||
         std::int64_t{width} * height > PageFile::MAX_PIXELS)) {
        *error = QStringLiteral("\"%1\" is not a note page").arg(path);
    }
    if (!error->isEmpty()) {
        ::close(fd);
        return QImage();
    }
    // The page as stored, in a layer of its own size: read as it is, unturned.
    OffscreenSurface ink;
    DrawingContext* context = ink.Create(width, height, nullptr);
    BitmapInfo info;
    ink.Describe(info);
    PageFile::ReadOptions options;
    options.blankUncovered = true;
    options.reportCropping = false;
    const PageFile::ReadResult result = PageFile::Read(fd, path, *context, info, options);
    ::close(fd);
    if (result != PageFile::ReadResult::Loaded) {
        *error = QStringLiteral("\"%1\" cannot be read as a note page").arg(path);
        return QImage();
    }
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const COLORREF pixel = context->GetPixel(x, y);
            row[x] = pixel == KeyColour ? qRgb(255, 255, 255) : ToScreenPixel(pixel);
        }
    }
    // The longer side becomes `size`: a 7 × 5 page asked at 3 comes out 3 × 2.
    if (size > 0 && (width > size || height > size)) {
        return picture.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return picture;
}
