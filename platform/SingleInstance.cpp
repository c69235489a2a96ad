// SPDX-License-Identifier: GPL-3.0-or-later
#include "SingleInstance.h"

#include "ActivationRequest.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const QByteArray REPLY = "ok\n";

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
    if (server) {
        server->close();  // removes the socket file, through folderFd
        delete server;
        server = nullptr;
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
    // A socket's address holds 108 bytes, and QLocalServer refuses some
    // spellings of a folder ("Name error"): the socket in the runtime folder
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
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that was killed would make listen() fail. Only the
    // holder of the lock may remove it, so a running copy's socket is never taken.
    // (With an access option set, Qt also renames the new socket over the old.)
    QLocalServer::removeServer(ServerPath());
    if (!server->listen(ServerPath())) {
        std::fprintf(stderr, "%s: later starts cannot reach this one: %s\n", qPrintable(name),
                     qPrintable(server->errorString()));
        return;
    }
    connect(server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Answer(socket); });
            if (socket->bytesAvailable() > 0) {
                Answer(socket);
            }
        }
    });
}

void SingleInstance::Answer(QLocalSocket* socket) {
    const qint64 longest = ActivationRequest::MaxLineLength();
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() >= longest) {
            socket->abort();  // not one of ours
        }
        return;
    }
    // readLine(n) keeps room for a terminating zero: at most n - 1 bytes.
    const std::optional<QByteArray> token =
        ActivationRequest::Decode(socket->readLine(longest + 1));
    if (!token) {
        socket->abort();
        return;
    }
    // Answer before acting, so the new start can end while this one reacts.
    socket->write(REPLY);
    socket->flush();
    emit Activated(*token);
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
    QLocalSocket socket;
    // The running copy may hold the lock but not listen yet (it is starting):
    // keep trying until the deadline.
    for (;;) {
        socket.connectToServer(ServerPath());
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        socket.abort();
        if (deadline.hasExpired()) {
            return Delivery::Unanswered;
        }
        const qint64 remaining = deadline.remainingTime();  // -1: no deadline
        QThread::msleep(
            static_cast<unsigned long>(remaining < 0 ? 50 : qMin<qint64>(50, remaining)));
    }
    socket.write(request);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) {
        return Delivery::Unanswered;
    }
    QByteArray reply;
    while (!reply.endsWith('\n')) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            // Closed by the other side before the deadline: it read the
            // request and would not have it.
            return socket.state() == QLocalSocket::UnconnectedState && !deadline.hasExpired()
                       ? Delivery::Refused
                       : Delivery::Unanswered;
        }
        reply += socket.readAll();
    }
    return reply == REPLY ? Delivery::Answered : Delivery::Refused;
}
