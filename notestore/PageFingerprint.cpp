// SPDX-License-Identifier: GPL-3.0-or-later
#include "PageFingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "FileError.h"
#include "StoreFiles.h"
#include "Xxh64.h"

// Reads the file from start to end in blocks of 1 MiB, feeding each to the hash, and joins the
// byte count and digest into the fingerprint. The descriptor is closed on each way out once it is
// open, also when a read throws.
QByteArray PageFingerprint::Of(const QString& path) {
    // Without blocking: a pipe under a page's name must not stop the program.
    const int fd = ::open(StoreFiles::Encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        throw FileError(QStringLiteral("read"), path, errno);
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const int error = errno;
        ::close(fd);
        throw FileError(QStringLiteral("read"), path, S_ISREG(status.st_mode) ? error : 0,
                        QStringLiteral("not a plain file"));
    }
    Xxh64 hash;
    std::vector<char> buffer(1 << 20);
    off_t offset = 0;
    try {
        for (;;) {
            const std::size_t got =
                StoreFiles::ReadAt(fd, buffer.data(), buffer.size(), offset, path);
            hash.Add(buffer.data(), got);
            offset += static_cast<off_t>(got);
            // A count short of the buffer is taken as the end, so memory use stays the same
            // however large the page is.
            if (got < buffer.size()) {
                break;
            }
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    // The size is the count of bytes hashed, so both halves describe the same reading. Zeros pad
    // the digest: 0xab ends as 00000000000000ab.
    return QByteArray::number(static_cast<qlonglong>(offset)) + ':' +
           QByteArray::number(static_cast<qulonglong>(hash.Digest()), 16).rightJustified(16, '0');
}
