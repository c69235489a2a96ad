#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <initializer_list>

// The file operations of the note store, over the POSIX calls so that every
// failure carries the system's own error text (as a FileError).
//
// Files are replaced atomically: the new content goes to a temporary file in
// the same folder, is flushed to the disk and renamed over the old file, so a
// failure at any point leaves the old file as it was.
class StoreFiles {
public:
    struct Piece {
        const void* data;
        std::size_t size;
    };

    // Writes the pieces one after another as the new content of `path`.
    static void WriteAtomically(const QString& path, std::initializer_list<Piece> pieces);

    // Reads at most `limit` bytes from the start of `path`.
    static QByteArray ReadAll(const QString& path, std::size_t limit);
    // Reads up to `size` bytes at `offset` of an open file; fewer only at the
    // end of the file.
    static std::size_t ReadAt(int fd, void* buffer, std::size_t size, off_t offset,
                              const QString& path);

    static bool Exists(const QString& path);
    static void Remove(const QString& path);
    // Renames without ever replacing an existing `to` (fails with "File
    // exists" instead). Across file systems the file is copied and the
    // original removed once the copy is safely written.
    static void Rename(const QString& from, const QString& to);
    // A name beside `path` that nothing uses yet: "<path>.<tag>-<date>-<time>".
    static QString AsideName(const QString& path, const QString& tag);
    // Writes `content` to a new name beside `path` and returns that name.
    static QString KeepCopy(const QString& path, const QByteArray& content);
    // Renames `path` to a new name beside it and returns that name.
    static QString SetAside(const QString& path);

    static QByteArray Encode(const QString& path);
};
