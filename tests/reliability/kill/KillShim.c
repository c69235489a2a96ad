// SPDX-License-Identifier: GPL-3.0-or-later
// A preloaded library that ends its process at a chosen file-system step.
//
// Every call that changes a file under the watched folders is counted: an
// open that creates or truncates, write, fsync, fdatasync, ftruncate, rename
// (and renameat, renameat2), link (linkat), unlink (unlinkat), mkdir. Each
// call is two steps, before and after the real call; at step KILL_AT the
// process sends itself SIGKILL, as a power cut or `kill -9` would end it.
//
// Environment:
//   KILL_WATCH  folders to watch, separated by ':' (absolute paths)
//   KILL_AT     the step to die at; unset or 0: never
//   KILL_LOG    a file that receives one line per counted call
//   KILL_LOCKS  a file that receives one line per lock found held by
//               someone else (a dead writer's lock must never be held)
//   KILL_POWER  when set, the kill is a power cut as well: what was written
//               to a file and not yet flushed (fsync, fdatasync) is lost,
//               the file left empty, while names already changed stay
//               changed, the worst order a journalling file system allows
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#define MAX_WATCH 8
#define MAX_FD 4096

static char watched[MAX_WATCH][PATH_MAX];
static size_t watchedLength[MAX_WATCH];
static int watchCount = -1;
static long killAt;
static int logFd = -1;
static int lockLogFd = -1;
static volatile long calls;
// Which descriptors name files under the watched folders (with their path,
// for the log).
static char* fdPath[MAX_FD];
// Files written since their last flush, each held open by a descriptor of
// the shim's own so that a power cut can empty it wherever it is by then.
#define MAX_UNFLUSHED 256
static struct {
    dev_t device;
    ino_t inode;
    int fd;
} unflushed[MAX_UNFLUSHED];
static int unflushedCount;
static int powerCut;

static void Setup(void) {
    if (watchCount >= 0) {
        return;
    }
    watchCount = 0;
    const char* watch = getenv("KILL_WATCH");
    while (watch && *watch && watchCount < MAX_WATCH) {
        const char* end = strchr(watch, ':');
        size_t length = end ? (size_t)(end - watch) : strlen(watch);
        while (length > 1 && watch[length - 1] == '/') {
            --length;
        }
        if (length > 0 && length < PATH_MAX) {
            memcpy(watched[watchCount], watch, length);
            watched[watchCount][length] = '\0';
            watchedLength[watchCount] = length;
            ++watchCount;
        }
        watch = end ? end + 1 : NULL;
    }
    powerCut = getenv("KILL_POWER") != NULL;
    const char* at = getenv("KILL_AT");
    killAt = at ? strtol(at, NULL, 10) : 0;
    // Raw system calls: these descriptors are the shim's own.
    const char* log = getenv("KILL_LOG");
    if (log && *log) {
        logFd = (int)syscall(SYS_open, log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
    const char* locks = getenv("KILL_LOCKS");
    if (locks && *locks) {
        lockLogFd = (int)syscall(SYS_open, locks, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    }
}

// The absolute form of `path` as seen from `dirfd`, without resolving links
// (the folders are given as the programs spell them).
static void Absolute(int dirfd, const char* path, char* out) {
    out[0] = '\0';
    if (!path) {
        return;
    }
    if (path[0] == '/') {
        snprintf(out, PATH_MAX, "%s", path);
        return;
    }
    char base[PATH_MAX];
    if (dirfd == AT_FDCWD) {
        if (!getcwd(base, sizeof base)) {
            return;
        }
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
        const ssize_t n = readlink(link, base, sizeof base - 1);
        if (n <= 0) {
            return;
        }
        base[n] = '\0';
    }
    snprintf(out, PATH_MAX, "%s/%s", base, path);
}

static int IsWatched(const char* absolute) {
    Setup();
    for (int i = 0; i < watchCount; ++i) {
        const size_t n = watchedLength[i];
        if (strncmp(absolute, watched[i], n) == 0 && (absolute[n] == '\0' || absolute[n] == '/')) {
            return 1;
        }
    }
    return 0;
}

static void Log(long call, const char* operation, const char* path) {
    if (logFd < 0) {
        return;
    }
    char line[PATH_MAX + 64];
    const int n = snprintf(line, sizeof line, "%ld %s %s\n", call, operation, path ? path : "");
    if (n > 0) {
        syscall(SYS_write, logFd, line, (size_t)(n < (int)sizeof line ? n : (int)sizeof line - 1));
    }
}

static void Die(void) {
    if (powerCut) {
        for (int i = 0; i < unflushedCount; ++i) {
            syscall(SYS_ftruncate, unflushed[i].fd, 0);
        }
    }
    kill(getpid(), SIGKILL);
}

static void Written(int fd) {
    struct stat status;
    if (!powerCut || fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    for (int i = 0; i < unflushedCount; ++i) {
        if (unflushed[i].device == status.st_dev && unflushed[i].inode == status.st_ino) {
            return;
        }
    }
    if (unflushedCount < MAX_UNFLUSHED) {
        const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy >= 0) {
            unflushed[unflushedCount].device = status.st_dev;
            unflushed[unflushedCount].inode = status.st_ino;
            unflushed[unflushedCount].fd = copy;
            ++unflushedCount;
        }
    }
}

static void Flushed(int fd) {
    struct stat status;
    if (!powerCut || fstat(fd, &status) != 0) {
        return;
    }
    for (int i = 0; i < unflushedCount; ++i) {
        if (unflushed[i].device == status.st_dev && unflushed[i].inode == status.st_ino) {
            syscall(SYS_close, unflushed[i].fd);
            unflushed[i] = unflushed[--unflushedCount];
            return;
        }
    }
}

// Counts a call and dies before it when its first step is the one asked for;
// returns the call's number for After.
static long Before(const char* operation, const char* path) {
    const long call = __atomic_add_fetch(&calls, 1, __ATOMIC_SEQ_CST);
    Log(call, operation, path);
    if (killAt > 0 && killAt == 2 * call - 1) {
        Die();
    }
    return call;
}

static void After(long call) {
    if (killAt > 0 && killAt == 2 * call) {
        Die();
    }
}

static void Remember(int fd, const char* absolute) {
    if (fd >= 0 && fd < MAX_FD) {
        free(fdPath[fd]);
        fdPath[fd] = strdup(absolute);
    }
}

static const char* WatchedFd(int fd) {
    Setup();
    return fd >= 0 && fd < MAX_FD ? fdPath[fd] : NULL;
}

#define REAL(name, type)                 \
    static __typeof__(type) real = NULL; \
    if (!real)                           \
    real = (__typeof__(type))dlsym(RTLD_NEXT, name)

static int Changes(int flags) {
    return (flags & (O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

static int OpenCommon(const char* name, int dirfd, const char* path, int flags, mode_t mode,
                      int (*call)(int, const char*, int, mode_t)) {
    char absolute[PATH_MAX];
    Absolute(dirfd, path, absolute);
    if (!IsWatched(absolute)) {
        return call(dirfd, path, flags, mode);
    }
    const int counted = Changes(flags);
    const long n = counted ? Before(name, absolute) : 0;
    const int fd = call(dirfd, path, flags, mode);
    const int saved = errno;
    Remember(fd, absolute);
    if (counted) {
        After(n);
    }
    errno = saved;
    return fd;
}

static int CallOpenat(int dirfd, const char* path, int flags, mode_t mode) {
    REAL("openat", int (*)(int, const char*, int, ...));
    return real(dirfd, path, flags, mode);
}

static int CallOpen(int dirfd, const char* path, int flags, mode_t mode) {
    (void)dirfd;
    REAL("open", int (*)(const char*, int, ...));
    return real(path, flags, mode);
}

static mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenCommon("open", AT_FDCWD, path, flags, mode, CallOpen);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenCommon("open", AT_FDCWD, path, flags, mode, CallOpen);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenCommon("openat", dirfd, path, flags, mode, CallOpenat);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenCommon("openat", dirfd, path, flags, mode, CallOpenat);
}

int creat(const char* path, mode_t mode) {
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int creat64(const char* path, mode_t mode) {
    return open(path, O_CREAT | O_WRONLY | O_TRUNC, mode);
}

int close(int fd) {
    REAL("close", int (*)(int));
    if (fd >= 0 && fd < MAX_FD && fdPath[fd]) {
        free(fdPath[fd]);
        fdPath[fd] = NULL;
    }
    return real(fd);
}

// A call on a descriptor: counted when it names a watched file.
#define ON_FD(name, fd, invoke, then)             \
    do {                                          \
        const char* path = WatchedFd(fd);         \
        if (!path) {                              \
            return invoke;                        \
        }                                         \
        const long n = Before(name, path);        \
        const __typeof__(invoke) result = invoke; \
        const int saved = errno;                  \
        then(fd);                                 \
        After(n);                                 \
        errno = saved;                            \
        return result;                            \
    } while (0)

ssize_t write(int fd, const void* data, size_t size) {
    REAL("write", ssize_t(*)(int, const void*, size_t));
    ON_FD("write", fd, real(fd, data, size), Written);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    REAL("pwrite", ssize_t(*)(int, const void*, size_t, off_t));
    ON_FD("pwrite", fd, real(fd, data, size, offset), Written);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset) {
    REAL("pwrite64", ssize_t(*)(int, const void*, size_t, off_t));
    ON_FD("pwrite", fd, real(fd, data, size, offset), Written);
}

ssize_t writev(int fd, const struct iovec* vector, int count) {
    REAL("writev", ssize_t(*)(int, const struct iovec*, int));
    ON_FD("writev", fd, real(fd, vector, count), Written);
}

int fsync(int fd) {
    REAL("fsync", int (*)(int));
    ON_FD("fsync", fd, real(fd), Flushed);
}

int fdatasync(int fd) {
    REAL("fdatasync", int (*)(int));
    ON_FD("fdatasync", fd, real(fd), Flushed);
}

int ftruncate(int fd, off_t length) {
    REAL("ftruncate", int (*)(int, off_t));
    ON_FD("ftruncate", fd, real(fd, length), Written);
}

int ftruncate64(int fd, off_t length) {
    REAL("ftruncate64", int (*)(int, off_t));
    ON_FD("ftruncate", fd, real(fd, length), Written);
}

// A call on one or two paths: counted when either is watched.
#define ON_PATHS(name, dir1, path1, dir2, path2, invoke)   \
    do {                                                   \
        char first[PATH_MAX];                              \
        char second[PATH_MAX];                             \
        Absolute(dir1, (path1), first);                    \
        Absolute(dir2, (path2), second);                   \
        const int one = (path1) && IsWatched(first);       \
        const int two = (path2) && IsWatched(second);      \
        if (!one && !two) {                                \
            return invoke;                                 \
        }                                                  \
        const long n = Before(name, two ? second : first); \
        const int result = invoke;                         \
        const int saved = errno;                           \
        After(n);                                          \
        errno = saved;                                     \
        return result;                                     \
    } while (0)

int rename(const char* from, const char* to) {
    REAL("rename", int (*)(const char*, const char*));
    ON_PATHS("rename", AT_FDCWD, from, AT_FDCWD, to, real(from, to));
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    REAL("renameat", int (*)(int, const char*, int, const char*));
    ON_PATHS("renameat", fromDir, from, toDir, to, real(fromDir, from, toDir, to));
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    REAL("renameat2", int (*)(int, const char*, int, const char*, unsigned));
    ON_PATHS("renameat2", fromDir, from, toDir, to, real(fromDir, from, toDir, to, flags));
}

int link(const char* from, const char* to) {
    REAL("link", int (*)(const char*, const char*));
    ON_PATHS("link", AT_FDCWD, from, AT_FDCWD, to, real(from, to));
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    REAL("linkat", int (*)(int, const char*, int, const char*, int));
    // An empty `from` with AT_EMPTY_PATH names the descriptor itself.
    ON_PATHS("linkat", fromDir, from && *from ? from : NULL, toDir, to,
             real(fromDir, from, toDir, to, flags));
}

int unlink(const char* path) {
    REAL("unlink", int (*)(const char*));
    ON_PATHS("unlink", AT_FDCWD, path, AT_FDCWD, NULL, real(path));
}

int unlinkat(int dir, const char* path, int flags) {
    REAL("unlinkat", int (*)(int, const char*, int));
    ON_PATHS("unlinkat", dir, path, AT_FDCWD, NULL, real(dir, path, flags));
}

int mkdir(const char* path, mode_t mode) {
    REAL("mkdir", int (*)(const char*, mode_t));
    ON_PATHS("mkdir", AT_FDCWD, path, AT_FDCWD, NULL, real(path, mode));
}

int flock(int fd, int operation) {
    REAL("flock", int (*)(int, int));
    const char* path = WatchedFd(fd);
    if (!path || lockLogFd < 0 || (operation & LOCK_UN)) {
        return real(fd, operation);
    }
    // Asked without waiting first: a lock held by someone else is noted.
    if (real(fd, operation | LOCK_NB) == 0) {
        return 0;
    }
    if (errno == EWOULDBLOCK) {
        char line[PATH_MAX + 16];
        const int n = snprintf(line, sizeof line, "held %s\n", path);
        if (n > 0) {
            syscall(SYS_write, lockLogFd, line, (size_t)n);
        }
    }
    return real(fd, operation);
}
