// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include "ActivationRequest.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace {

const QByteArray REPLY = "ok\n";
// A later start whose copy holds the lock but does not listen yet tries
// again after this long.
constexpr int RETRY_MS = 50;
// Connections open at once. Each later start's lasts a moment; one that
// sends nothing would keep its descriptor for good, so a further connection
// ends the oldest.
constexpr std::size_t MAX_PEERS = 64;
// Whole requests acted on per wake-up of a connection, so that one that
// keeps sending cannot hold the event loop; the rest waits for the next.
constexpr int MAX_REQUESTS_AT_ONCE = 16;

// The address of the socket at `path`; false when it does not fit (108 bytes).
bool ToAddress(const QByteArray& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    return true;
}

// Waits until `fd` is ready for `events` (or has an error the next call
// reports); false when the deadline passed first.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline) {
    for (;;) {
        const qint64 remaining = deadline.remainingTime();  // -1: no deadline
        pollfd entry = {fd, events, 0};
        const int result = ::poll(
            &entry, 1, remaining < 0 ? -1 : static_cast<int>(std::min<qint64>(remaining, INT_MAX)));
        if (result > 0) {
            return true;
        }
        if (result == 0 || errno != EINTR) {
            return false;
        }
    }
}

// Sends all of `data` on a non-blocking socket without waiting; never raises
// SIGPIPE. False when the other side is gone or does not read.
bool SendNow(int fd, const QByteArray& data) {
    qsizetype sent = 0;
    while (sent < data.size()) {
        const ssize_t result = ::send(fd, data.constData() + sent,
                                      static_cast<std::size_t>(data.size() - sent), MSG_NOSIGNAL);
        if (result > 0) {
            sent += result;
        } else if (result == 0 || errno != EINTR) {
            return false;
        }
    }
    return true;
}

bool IsUsableFolder(const QString& path) {
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// A folder in the shared /tmp is used only when it is ours and nobody else's
// to write into, so no other user can plant the lock or the socket.
QString PrivateTempFolder(const QString& name) {
    const QString path =
        QStringLiteral("/tmp/%1-%2").arg(name).arg(static_cast<unsigned>(::getuid()));
    const QByteArray local = QFile::encodeName(path);
    ::mkdir(local.constData(), 0700);
    struct stat info = {};
    if (::lstat(local.constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid() || (info.st_mode & 0077) != 0) {
        return QString();
    }
    return path;
}

QString RuntimeFolder(const QString& name) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (IsUsableFolder(runtime)) {
        return runtime;
    }
    const QString standard = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (IsUsableFolder(standard)) {
        return standard;
    }
    return PrivateTempFolder(name);
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, QObject* parent)
    : QObject(parent), name(name), folder(RuntimeFolder(name)) {
    if (!folder.isEmpty()) {
        folderFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
}

SingleInstance::~SingleInstance() {
    while (!peers.empty()) {
        Drop(peers.begin()->first);
    }
    if (listenFd >= 0) {
        delete listener;
        listener = nullptr;
        ::close(listenFd);
        listenFd = -1;
        // Gone before the lock is let go: a later start either reaches this
        // copy or finds the lock free. Named through folderFd, still open.
        ::unlink(QFile::encodeName(ServerPath()).constData());
    }
    if (lockFd >= 0) {
        ::close(lockFd);  // the kernel drops the flock with the last descriptor
    }
    if (folderFd >= 0) {
        ::close(folderFd);
    }
}

QString SingleInstance::LockPath() const {
    return QDir(folder).filePath(
        QStringLiteral("%1-%2.lock").arg(name).arg(static_cast<unsigned>(::getuid())));
}

QString SingleInstance::ServerPath() const {
    const QString socketName =
        QStringLiteral("%1-%2").arg(name).arg(static_cast<unsigned>(::getuid()));
    // A socket's address holds 108 bytes (and copies built on QLocalServer
    // refused some spellings of a folder): the socket in the runtime folder
    // is named through this process's descriptor of that folder, a short,
    // plain path whatever the folder is called. Every copy names the same
    // file so.
    if (folderFd >= 0) {
        return QStringLiteral("/proc/self/fd/%1/%2").arg(folderFd).arg(socketName);
    }
    return QDir(folder).filePath(socketName);
}

bool SingleInstance::IsRunningElsewhere() const {
    if (lockFd >= 0 || folder.isEmpty()) {
        return false;
    }
    const QByteArray path = QFile::encodeName(LockPath());
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;  // never made: no copy has run
    }
    int result;
    do {
        result = ::flock(fd, LOCK_SH | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    const bool held = result != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // also lets go of the shared lock, if taken
    return held;
}

bool SingleInstance::TryAcquire() {
    if (lockFd >= 0) {
        return true;
    }
    if (folder.isEmpty()) {
        std::fprintf(stderr,
                     "%s: no private runtime folder for the instance lock; running unguarded\n",
                     qPrintable(name));
        return true;
    }
    const QByteArray path = QFile::encodeName(LockPath());
    // O_CLOEXEC: a program started from here must not inherit the lock and keep
    // it after this process ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "%s: cannot open the instance lock %s: %s; running unguarded\n",
                     qPrintable(name), path.constData(), std::strerror(errno));
        return true;
    }
    int result;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            return false;
        }
        std::fprintf(stderr, "%s: cannot lock %s: %s; running unguarded\n", qPrintable(name),
                     path.constData(), std::strerror(error));
        return true;
    }
    lockFd = fd;
    // The file's contents are only for a person looking; the flock is the lock.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        (void)!::pwrite(fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
    }
    Listen();
    return true;
}

void SingleInstance::Listen() {
    const QByteArray path = QFile::encodeName(ServerPath());
    const qsizetype slash = path.lastIndexOf('/');
    // The socket is made in a private folder (mode 0700) beside its name,
    // made reachable by the user alone, then renamed over the name: no other
    // user can reach it at any moment, and a socket left by a copy that was
    // killed is replaced at once. Only the holder of the lock gets here, so
    // a running copy's socket is never taken.
    QByteArray temporary = path + ".XXXXXX";
    if (::mkdtemp(temporary.data()) == nullptr) {
        std::fprintf(stderr, "%s: later starts cannot reach this one: %s: %s\n", qPrintable(name),
                     path.left(slash).constData(), std::strerror(errno));
        return;
    }
    const QByteArray bound = temporary + "/s";
    const char* failed = nullptr;
    int error = 0;
    sockaddr_un address;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        failed = "socket";
        error = errno;
    } else if (!ToAddress(bound, address)) {
        failed = "bind";
        error = ENAMETOOLONG;
    } else if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        failed = "bind";
        error = errno;
    } else if (::chmod(bound.constData(), 0600) != 0) {
        failed = "chmod";
        error = errno;
    } else if (::listen(fd, SOMAXCONN) != 0) {
        failed = "listen";
        error = errno;
    } else if (::rename(bound.constData(), path.constData()) != 0) {
        failed = "rename";
        error = errno;
    }
    if (failed) {
        ::unlink(bound.constData());
    }
    ::rmdir(temporary.constData());
    if (failed) {
        if (fd >= 0) {
            ::close(fd);
        }
        std::fprintf(stderr, "%s: later starts cannot reach this one: %s: %s\n", qPrintable(name),
                     failed, std::strerror(error));
        return;
    }
    listenFd = fd;
    listener = new QSocketNotifier(listenFd, QSocketNotifier::Read, this);
    connect(listener, &QSocketNotifier::activated, this, [this] { Accept(); });
}

void SingleInstance::Accept() {
    for (;;) {
        // Non-blocking: one that connects and sends nothing holds up nobody.
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR || error == ECONNABORTED) {
                continue;
            }
            if (error == EAGAIN || error == EWOULDBLOCK) {
                return;
            }
            if ((error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) &&
                !peers.empty()) {
                Drop(peers.begin()->first);
                continue;
            }
            // Nothing to let go of: the waiting connection is taken a little
            // later rather than at once, over and over.
            listener->setEnabled(false);
            QTimer::singleShot(RETRY_MS, listener,
                               [notifier = listener] { notifier->setEnabled(true); });
            return;
        }
        if (peers.size() >= MAX_PEERS) {
            Drop(peers.begin()->first);
        }
        const quint64 id = nextPeer++;
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        peers.emplace(id, Peer{fd, notifier, {}});
        connect(notifier, &QSocketNotifier::activated, this, [this, id] { Receive(id); });
    }
}

void SingleInstance::Receive(quint64 id) {
    const auto found = peers.find(id);
    if (found == peers.end()) {
        return;
    }
    Peer& peer = found->second;
    const qsizetype longest = ActivationRequest::MaxLineLength();
    QList<QByteArray> tokens;  // of the requests answered, acted on at the end
    bool drop = false;
    bool ended = false;  // the other side will send no more
    for (;;) {
        const qsizetype newline = peer.received.indexOf('\n');
        if (newline >= 0) {
            const std::optional<QByteArray> token =
                ActivationRequest::Decode(peer.received.left(newline + 1));
            if (!token) {
                drop = true;  // not one of ours: nothing is answered
                break;
            }
            peer.received.remove(0, newline + 1);
            tokens.append(*token);
            // Answered before acting, so the new start can end while this
            // one reacts. One that does not read its answers is let go.
            if (!SendNow(peer.fd, REPLY)) {
                drop = true;
                break;
            }
            continue;
        }
        // Never more than a request line is kept: a longer one is none.
        if (peer.received.size() >= longest || ended) {
            drop = true;
            break;
        }
        if (tokens.size() >= MAX_REQUESTS_AT_ONCE) {
            break;  // the rest on the next wake-up
        }
        char buffer[1024];
        const ssize_t result = ::recv(
            peer.fd, buffer,
            std::min(sizeof buffer, static_cast<std::size_t>(longest - peer.received.size())), 0);
        if (result > 0) {
            peer.received.append(buffer, result);
        } else if (result == 0) {
            ended = true;  // what it sent whole is still answered
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            break;
        } else if (errno != EINTR) {
            drop = true;
            break;
        }
    }
    if (drop) {
        Drop(id);
    }
    // Nothing of this connection is touched from here: what reacts may run
    // the event loop, or even end this object.
    const QPointer<SingleInstance> alive(this);
    for (const QByteArray& token : tokens) {
        if (!alive) {
            return;
        }
        emit Activated(token);
    }
}

void SingleInstance::Drop(quint64 id) {
    const auto found = peers.find(id);
    if (found == peers.end()) {
        return;
    }
    // Its notifier may be the one calling: quiet at once, deleted after.
    found->second.notifier->setEnabled(false);
    found->second.notifier->deleteLater();
    ::close(found->second.fd);
    peers.erase(found);
}

bool SingleInstance::NotifyRunning(int timeoutMs, const QByteArray& activationToken) {
    const QDeadlineTimer deadline(timeoutMs);
    const Delivery delivery = Send(ActivationRequest::Encode(activationToken), deadline);
    // A copy started before tokens were handed over closes the connection on
    // a request with one; asked again without, it still comes forward as it
    // always did.
    if (delivery == Delivery::Refused && ActivationRequest::IsToken(activationToken)) {
        return Send(ActivationRequest::Encode({}), deadline) == Delivery::Answered;
    }
    return delivery == Delivery::Answered;
}

SingleInstance::Delivery SingleInstance::Send(const QByteArray& request,
                                              const QDeadlineTimer& deadline) const {
    sockaddr_un address;
    if (!ToAddress(QFile::encodeName(ServerPath()), address)) {
        return Delivery::Unanswered;
    }
    // Non-blocking: a local connect never waits (a full queue of waiting
    // connections is EAGAIN), and every wait below is a poll() that ends
    // with the deadline.
    int fd;
    // The running copy may hold the lock but not listen yet (it is starting):
    // keep trying until the deadline.
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            return Delivery::Unanswered;
        }
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            break;
        }
        ::close(fd);
        if (deadline.hasExpired()) {
            return Delivery::Unanswered;
        }
        const qint64 remaining = deadline.remainingTime();  // -1: no deadline
        QThread::msleep(static_cast<unsigned long>(
            remaining < 0 ? RETRY_MS : std::min<qint64>(RETRY_MS, remaining)));
    }
    Delivery delivery = Delivery::Unanswered;
    qsizetype sent = 0;
    while (sent < request.size()) {
        // send(), not write(): a copy that is gone is EPIPE, not SIGPIPE.
        const ssize_t result =
            ::send(fd, request.constData() + sent, static_cast<std::size_t>(request.size() - sent),
                   MSG_NOSIGNAL);
        if (result > 0) {
            sent += result;
        } else if (result == 0 || (errno != EINTR && !((errno == EAGAIN || errno == EWOULDBLOCK) &&
                                                       WaitFor(fd, POLLOUT, deadline)))) {
            ::close(fd);
            return Delivery::Unanswered;
        }
    }
    QByteArray reply;
    for (;;) {
        char buffer[64];
        const ssize_t result = ::recv(fd, buffer, sizeof buffer, 0);
        if (result > 0) {
            reply.append(buffer, result);
            if (reply.contains('\n') || reply.size() >= REPLY.size()) {
                delivery = reply == REPLY ? Delivery::Answered : Delivery::Refused;
                break;
            }
        } else if (result == 0 || errno == ECONNRESET) {
            // Closed by the other side before the deadline: it read the
            // request and would not have it.
            delivery = deadline.hasExpired() ? Delivery::Unanswered : Delivery::Refused;
            break;
        } else if (errno != EINTR &&
                   !((errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLIN, deadline))) {
            break;  // no answer in time
        }
    }
    ::close(fd);
    return delivery;
}
