// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>
#include <QByteArray>
#include <QDir>
#include <QString>
#include <cstddef>
#include <functional>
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
    // The same, for content made piece by piece: `produce` hands each piece
    // to the function it is given, which writes it at once.
    using Sink = std::function<void(const Piece&)>;
    static void WriteAtomically(const QString& path,
                                const std::function<void(const Sink&)>& produce);

    // Opens `path` for reading, only when it is a regular file: anything else
    // (a named pipe, a device, a folder) is refused with a FileError that
    // says what it is. Never waits: the open of a named pipe would wait for
    // a writer for ever. The caller closes the descriptor.
    static int OpenForReading(const QString& path);
    // Reads at most `limit` bytes from the start of `path`, a regular file.
    static QByteArray ReadAll(const QString& path, std::size_t limit);
    // The same into `into`, whose buffer is used again unless it is shared;
    // what it holds after a failure is not to be used.
    static void ReadAll(const QString& path, std::size_t limit, QByteArray& into);
    // Reads up to `size` bytes at `offset` of an open file; fewer only at the
    // end of the file.
    static std::size_t ReadAt(int fd, void* buffer, std::size_t size, off_t offset,
                              const QString& path);

    static bool Exists(const QString& path);
    // True only when `path` is certainly not there while its folder is: a
    // never-written file, not one that is out of reach (a missing or
    // unreadable folder, a link loop, a failing disk).
    static bool IsAbsent(const QString& path);
    static bool IsFolder(const QString& path);
    // The names of the files in `folder` that `filters` let through, in no
    // particular order; none where it cannot be listed. Not QDir's listing,
    // which makes an expression of its name filter "*" and matches every
    // name against it: a folder of thousands of notes is listed at each
    // start.
    static QStringList FileNames(const QString& folder, QDir::Filters filters);
    static void Remove(const QString& path);
    // Renames without ever replacing an existing `to` (fails with "File
    // exists" instead). Across file systems the file is copied and the
    // original removed once the copy is safely written.
    static void Rename(const QString& from, const QString& to);
    // Called before every Rename with its two paths; a non-zero result makes
    // that rename fail with that error number. Lets tests stop a delete or a
    // move at any step, which the file system alone cannot do for root.
    using RenameFault = std::function<int(const QString& from, const QString& to)>;
    static void SetRenameFault(RenameFault fault);
    // The same for ReadAt, with the offset read from: a disk that fails part
    // way through a file.
    using ReadFault = std::function<int(const QString& path, off_t offset)>;
    static void SetReadFault(ReadFault fault);
    // A name beside `path` that nothing uses yet: "<path>.<tag>-<date>-<time>".
    static QString AsideName(const QString& path, const QString& tag);
    // Writes `content` to a new name beside `path` and returns that name.
    static QString KeepCopy(const QString& path, const QByteArray& content);
    // Renames `path` to a new name beside it and returns that name.
    static QString SetAside(const QString& path);

    static QByteArray Encode(const QString& path);
};
