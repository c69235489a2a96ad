// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreFiles.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <atomic>
#include <cerrno>

#include "FileError.h"

namespace {

// Reads, writes, lists and moves files through the system's own calls, with failed reads, writes
// and moves thrown as FileError. WriteAtomically fills a temporary beside the target, syncs it and
// renames it over the target, so a reader finds either the old content or the whole new one.
// Reading goes through OpenRegular, which refuses pipes, folders and devices, and then ReadAt.
// Rename does not replace an existing file, and between file systems it becomes a read, an atomic
// write and a removal. ReadAt and Rename first ask a process-wide fault hook, when one is set,
// whether to fail.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd; }
    // Hands the descriptor to the caller and leaves -1 behind, so the destructor closes nothing.
    int Release() { return std::exchange(fd, -1); }

private:
    int fd;
};

QString FolderOf(const QString& path) {
    // "a.dat" gives ".", "/a.dat" gives "/", and "/x/a.dat" gives "/x".
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        return QStringLiteral(".");
    }
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

void WriteAll(int fd, const void* data, std::size_t size, const QString& path) {
    const auto* bytes = static_cast<const char*>(data);
    // write() may take fewer bytes than asked: if 4096 of 10000 are taken, the next round starts
    // at byte 4096 with 5904 left. A signal before anything was written only repeats the call.
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(QStringLiteral("write"), path, errno);
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Makes a rename inside `folder` survive a power cut. A folder that cannot be
// opened for syncing (some file systems refuse) is left to the system.
void SyncFolder(const QString& folder) {
    const int fd =
        ::open(StoreFiles::Encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// One hook for the whole process, made at first use; empty until SetRenameFault sets it.
StoreFiles::RenameFault& Fault() {
    static StoreFiles::RenameFault fault;
    return fault;
}

StoreFiles::ReadFault& ReadFaultInUse() {
    static StoreFiles::ReadFault fault;
    return fault;
}

QString NotRegularReason(mode_t mode) {
    const char* what = "not a regular file";
    if (S_ISFIFO(mode)) {
        what = "a named pipe, not a regular file";
    } else if (S_ISDIR(mode)) {
        what = "a folder, not a regular file";
    } else if (S_ISCHR(mode) || S_ISBLK(mode)) {
        what = "a device, not a regular file";
    } else if (S_ISSOCK(mode)) {
        what = "a socket, not a regular file";
    }
    return QStringLiteral("it is %1").arg(QLatin1String(what));
}

// For "/d/note.info", process 412 and counter 0 this gives "/d/.note.info.412-0.tmp".
// StaleTemporaries reads the process id back out of such names, so its pattern and this format
// have to change together. For a file in the root the folder part is empty, which avoids a double
// slash.
QString TemporaryNameFor(const QString& path) {
    static std::atomic<unsigned> counter{0};
    const QString folder = FolderOf(path);
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return QStringLiteral("%1/.%2.%3-%4.tmp")
        .arg(folder == QLatin1String("/") ? QString() : folder, name)
        .arg(::getpid())
        .arg(counter.fetch_add(1));
}

// StoreFiles::OpenForReading, with the file's status at the open.
int OpenRegular(const QString& path, struct stat& status) {
    // O_NONBLOCK keeps the open from waiting on a named pipe that has no writer, so the pipe can
    // be refused below; O_NOCTTY keeps a terminal from becoming the controlling one.
    Descriptor file(
        ::open(StoreFiles::Encode(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.Get() < 0) {
        throw FileError(QStringLiteral("open"), path, errno);
    }
    // Asks the open descriptor, not the path, so the file checked is the one that will be read
    // even if the name is replaced meanwhile.
    if (::fstat(file.Get(), &status) != 0) {
        throw FileError(QStringLiteral("open"), path, errno);
    }
    if (!S_ISREG(status.st_mode)) {
        throw FileError(QStringLiteral("open"), path, 0, NotRegularReason(status.st_mode));
    }
    // A regular file's reads wait for the disk as they always do. The file
    // was opened with no status flag but this one, so none is asked for.
    if (::fcntl(file.Get(), F_SETFL, 0) != 0) {
        throw FileError(QStringLiteral("open"), path, errno);
    }
    return file.Release();
}

}  // namespace

QByteArray StoreFiles::Encode(const QString& path) {
    return QFile::encodeName(path);
}

void StoreFiles::WriteAtomically(const QString& path, std::initializer_list<Piece> pieces) {
    // Copying the initializer_list does not copy its pieces; they stay valid because produce is
    // called before this function returns.
    WriteAtomically(path, [pieces](const Sink& write) {
        for (const Piece& piece : pieces) {
            write(piece);
        }
    });
}

void StoreFiles::WriteAtomically(const QString& path,
                                 const std::function<void(const Sink&)>& produce) {
    QString temporary;
    int fd = -1;
    // O_EXCL refuses a name left by an earlier process with the same id; each further attempt
    // takes the next counter value.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = TemporaryNameFor(path);
        // 0666 lets the user's umask decide, as for any new file.
        fd = ::open(Encode(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) {
            throw FileError(QStringLiteral("create"), path, errno);
        }
    }
    if (fd < 0) {
        throw FileError(QStringLiteral("create"), path, EEXIST);
    }
    Descriptor file(fd);
    try {
        produce([&](const Piece& piece) { WriteAll(file.Get(), piece.data, piece.size, path); });
        // The content has to reach the disk before the rename, or a power cut could leave the new
        // name on an incomplete file.
        if (::fsync(file.Get()) != 0) {
            throw FileError(QStringLiteral("write"), path, errno);
        }
        // Some file systems report a failed write only at close, so the result is checked. Release
        // comes first, as the destructor would otherwise close the same number again.
        if (::close(file.Release()) != 0) {
            throw FileError(QStringLiteral("write"), path, errno);
        }
        if (::rename(Encode(temporary).constData(), Encode(path).constData()) != 0) {
            throw FileError(QStringLiteral("replace"), path, errno);
        }
    } catch (...) {
        ::unlink(Encode(temporary).constData());
        // The rename is the last step that can throw, so the target still has its old content
        // here.
        throw;
    }
    SyncFolder(FolderOf(path));
}

int StoreFiles::OpenForReading(const QString& path) {
    struct stat status {};
    return OpenRegular(path, status);
}

QByteArray StoreFiles::ReadAll(const QString& path, std::size_t limit) {
    QByteArray content;
    ReadAll(path, limit, content);
    return content;
}

// A file longer than limit is cut without an error: with a limit of 32, a file of 100 bytes gives
// its first 32. The size is the one at the open, so bytes appended later are not read.
void StoreFiles::ReadAll(const QString& path, std::size_t limit, QByteArray& into) {
    struct stat status {};
    Descriptor file(OpenRegular(path, status));
    const std::size_t size =
        std::min(limit, static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 0));
    if (size == 0) {
        // Empty but not null, so a caller can tell an empty file from a null array of its own that
        // marks a failed read.
        into = QByteArray(0, Qt::Uninitialized);
        return;
    }
    // Kept when nothing else holds it: no fresh pages to fault in.
    into.resize(static_cast<qsizetype>(size));
    const std::size_t got = ReadAt(file.Get(), into.data(), size, 0, path);
    // The file may have shrunk since the open, in which case fewer bytes came than were asked for.
    into.truncate(static_cast<qsizetype>(got));
}

// Returns less than size only when the file ends first. pread leaves the descriptor's own position
// alone, so calls do not depend on each other's order.
std::size_t StoreFiles::ReadAt(int fd, void* buffer, std::size_t size, off_t offset,
                               const QString& path) {
    if (ReadFaultInUse()) {
        if (const int error = ReadFaultInUse()(path, offset)) {
            throw FileError(QStringLiteral("read"), path, error);
        }
    }
    auto* bytes = static_cast<char*>(buffer);
    std::size_t total = 0;
    while (total < size) {
        const ssize_t got =
            ::pread(fd, bytes + total, size - total, offset + static_cast<off_t>(total));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(QStringLiteral("read"), path, errno);
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

// Follows links, so a link whose target is missing counts as not existing, as does a path whose
// status cannot be read.
bool StoreFiles::Exists(const QString& path) {
    struct stat status {};
    return ::stat(Encode(path).constData(), &status) == 0;
}

// Stricter than the opposite of Exists: lstat finds a dangling link too, and errors other than
// ENOENT do not count as absence. ENOENT also comes when the folder itself is missing, hence the
// last check.
bool StoreFiles::IsAbsent(const QString& path) {
    struct stat status {};
    if (::lstat(Encode(path).constData(), &status) == 0 || errno != ENOENT) {
        return false;
    }
    return IsFolder(FolderOf(path));
}

bool StoreFiles::IsFolder(const QString& path) {
    struct stat status {};
    return ::stat(Encode(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QStringList StoreFiles::FileNames(const QString& folder, QDir::Filters filters) {
    // The names come in the order the iterator meets them, not sorted.
    QStringList names;
    // Without name filters the iterator makes no expression.
    QDirIterator entries(folder, filters);
    while (entries.hasNext()) {
        entries.next();
        names.append(entries.fileName());
    }
    return names;
}

void StoreFiles::Remove(const QString& path) {
    if (::unlink(Encode(path).constData()) != 0) {
        throw FileError(QStringLiteral("remove"), path, errno);
    }
}

void StoreFiles::SetRenameFault(RenameFault fault) {
    Fault() = std::move(fault);
}

void StoreFiles::SetReadFault(ReadFault fault) {
    ReadFaultInUse() = std::move(fault);
}

void StoreFiles::Rename(const QString& from, const QString& to) {
    if (Fault()) {
        if (const int error = Fault()(from, to)) {
            throw FileError(QStringLiteral("rename"), from, error);
        }
    }
    const QByteArray source = Encode(from);
    const QByteArray target = Encode(to);
    // Plain rename() silently replaces an existing target; the store never
    // means to, so the no-replace form is used and, where the file system
    // lacks it, the target is checked first.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return;
    }
    // Saved at once, because the calls below may change errno.
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // Check and rename are two calls here, unlike with RENAME_NOREPLACE.
        if (Exists(to)) {
            throw FileError(QStringLiteral("move a file to"), to, EEXIST);
        }
        if (::rename(source.constData(), target.constData()) == 0) {
            return;
        }
        error = errno;
    }
    if (error != EXDEV) {
        throw FileError(QStringLiteral("rename"), from, error);
    }
    // Another file system: copy, and remove the original only once the copy
    // is on the disk.
    if (Exists(to)) {
        throw FileError(QStringLiteral("move a file to"), to, EEXIST);
    }
    // The largest size_t serves as no limit, so the whole file is held in memory.
    const QByteArray content = ReadAll(from, static_cast<std::size_t>(-1));
    WriteAtomically(to, {{content.constData(), static_cast<std::size_t>(content.size())}});
    // If this fails, the error is thrown with the content present under both names.
    Remove(from);
}

// Only the path's end is extended, so the new name stays in the same folder: name.kept-stamp
// first, then name.kept-stamp-1, name.kept-stamp-2 and so on while the name is taken.
QString StoreFiles::AsideName(const QString& path, const QString& tag) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = QStringLiteral("%1.%2-%3").arg(path, tag, stamp);
    for (int n = 1; Exists(name); ++n) {
        name = QStringLiteral("%1.%2-%3-%4").arg(path, tag, stamp).arg(n);
    }
    return name;
}

QString StoreFiles::KeepCopy(const QString& path, const QByteArray& content) {
    const QString copy = AsideName(path, QStringLiteral("damaged"));
    WriteAtomically(copy, {{content.constData(), static_cast<std::size_t>(content.size())}});
    return copy;
}

// Moves the file itself, where KeepCopy writes given content to a new file and leaves the
// original. The name returned lets the caller tell the user where it went.
QString StoreFiles::SetAside(const QString& path) {
    const QString aside = AsideName(path, QStringLiteral("kept"));
    Rename(path, aside);
    return aside;
}
