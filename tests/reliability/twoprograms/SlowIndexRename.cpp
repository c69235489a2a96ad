// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded into a program under test: the first rename(2) that replaces a
// "note.info" waits PADWICK_SLOW_INDEX_RENAME_MS milliseconds, after creating
// the file PADWICK_SLOW_INDEX_RENAME_MARK. While it waits the program is
// between reading the index and replacing it, which is where the other
// program must not write.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

std::atomic<bool> done{false};

bool IsIndex(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return std::strcmp(slash ? slash + 1 : path, "note.info") == 0;
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(dlsym(RTLD_NEXT, "rename"));
    const char* wait = std::getenv("PADWICK_SLOW_INDEX_RENAME_MS");
    if (wait && to && IsIndex(to) && !done.exchange(true)) {
        if (const char* mark = std::getenv("PADWICK_SLOW_INDEX_RENAME_MARK")) {
            const int fd = ::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        const long ms = std::atol(wait);
        timespec pause{ms / 1000, (ms % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0) {
        }
    }
    return real(from, to);
}
