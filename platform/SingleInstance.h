// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <map>

class QDeadlineTimer;
class QSocketNotifier;

// One running copy per user of a named program. The lock is a flock on a
// file under $XDG_RUNTIME_DIR (fallback: QStandardPaths::RuntimeLocation, then
// a private folder /tmp/<name>-<uid>), released by the kernel when the process
// dies; a local (AF_UNIX stream) socket "<name>-<uid>" in the same folder,
// only the user's to reach, lets a second start wake the first. The socket is
// named through /proc/self/fd, so that the folder's spelling (a newline, a
// long path) never stands in the way. Plain sockets watched by the event
// loop, no QtNetwork: a copy built on QLocalServer/QLocalSocket speaks the
// same lines over the same kind of socket, either way round.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SingleInstance(const QString& name, QObject* parent = nullptr);
    ~SingleInstance() override;
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // True when this process now holds the lock (kept until destruction) and
    // listens for later starts. False when another process holds it.
    bool TryAcquire();
    // True when another process holds the lock: a copy runs. Takes nothing.
    bool IsRunningElsewhere() const;
    // From a second start: asks the running copy to act, handing it the
    // launcher's activation token when there is one (see ActivationRequest).
    // True when it answered.
    bool NotifyRunning(int timeoutMs = 2000, const QByteArray& activationToken = {});

    // Where the lock file and the server's socket live.
    QString LockPath() const;
    QString ServerPath() const;

signals:
    // A later start asked this (running) copy to act; `activationToken` is
    // the one its launcher gave it, or empty.
    void Activated(const QByteArray& activationToken);

private:
    enum class Delivery { Answered, Refused, Unanswered };
    Delivery Send(const QByteArray& request, const QDeadlineTimer& deadline) const;
    void Listen();
    void Accept();
    void Receive(quint64 id);
    void Drop(quint64 id);

    // A later start's connection: what it sent so far of its request line.
    struct Peer {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QByteArray received;
    };

    QString name;
    QString folder;
    // The runtime folder, held open (O_PATH) for the socket's name.
    int folderFd = -1;
    int lockFd = -1;
    // The listening socket, non-blocking, and what watches it.
    int listenFd = -1;
    QSocketNotifier* listener = nullptr;
    // Open connections, oldest first, by a number never used again (a
    // descriptor's number is, once closed).
    std::map<quint64, Peer> peers;
    quint64 nextPeer = 0;
};
