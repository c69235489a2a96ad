// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <QString>
#include <ctime>

// What a file was when last read or written here: enough to see that
// something else (a synchroniser bringing another machine's version) has
// replaced or changed it since. Every write of these programs replaces the
// file, so a write of the same size in the same nanosecond is not missed.
class FileStamp {
public:
    // The stamp of a file that does not exist.
    FileStamp() = default;
    static FileStamp Of(const QString& path);
    static FileStamp Of(int fd);

    bool Exists() const { return exists; }
    bool operator==(const FileStamp& other) const;
    bool operator!=(const FileStamp& other) const { return !(*this == other); }

private:
    static FileStamp FromStatus(bool found, const struct stat& status);

    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::timespec modified{};
};
