// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QDeadlineTimer;
class QLocalServer;
class QLocalSocket;

// One running copy per user of a named program. The lock is a flock on a
// file under $XDG_RUNTIME_DIR (fallback: QStandardPaths::RuntimeLocation, then
// a private folder /tmp/<name>-<uid>), released by the kernel when the process
// dies; a local server "<name>-<uid>" in the same folder lets a second start
// wake the first. The server's socket is named through /proc/self/fd, so
// that the folder's spelling (a newline, a long path) never stands in the way.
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
    void Answer(QLocalSocket* socket);

    QString name;
    QString folder;
    // The runtime folder, held open (O_PATH) for the socket's name.
    int folderFd = -1;
    int lockFd = -1;
    QLocalServer* server = nullptr;
};
