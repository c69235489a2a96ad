// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileStamp.h"

#include <sys/stat.h>

#include "StoreFiles.h"

// Takes a file's identity, size and modification time from stat or fstat, by path or open
// descriptor, so that two such snapshots can be compared.
FileStamp FileStamp::Of(const QString& path) {
    struct stat status {};
    return FromStatus(::stat(StoreFiles::Encode(path).constData(), &status) == 0, status);
}

FileStamp FileStamp::Of(int fd) {
    struct stat status {};
    return FromStatus(::fstat(fd, &status) == 0, status);
}

FileStamp FileStamp::FromStatus(bool found, const struct stat& status) {
    FileStamp stamp;
    // Any failure of the call, not just a missing file, leaves the default stamp.
    if (found) {
        stamp.exists = true;
        stamp.device = status.st_dev;
        stamp.inode = status.st_ino;
        stamp.size = status.st_size;
        stamp.modified = status.st_mtim;
    }
    return stamp;
}

bool FileStamp::operator==(const FileStamp& other) const {
    if (exists != other.exists) {
        return false;
    }
    // Two absent files are equal; for existing ones the inode can reveal a replacement whose size
    // and time both match.
    return !exists ||
           (device == other.device && inode == other.inode && size == other.size &&
            modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec);
}
