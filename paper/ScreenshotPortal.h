// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

class QDBusPendingCallWatcher;

// The desktop's Screenshot portal (org.freedesktop.portal.Screenshot on the
// session bus), asked for the whole screen without a dialog. The answer
// comes later, as a signal on a request object of the portal's: Answered
// with the picture, or Failed with the reason, once per Request. The file the
// portal wrote the picture to is read and removed.
class ScreenshotPortal : public QObject {
    Q_OBJECT

public:
    explicit ScreenshotPortal(QObject* parent = nullptr);
    ScreenshotPortal(const QDBusConnection& bus, QObject* parent);
    ~ScreenshotPortal() override;

    // Sends the request; false (and Failed already emitted) when it could not
    // be sent at all.
    bool Request();
    // Nobody waits for the answer any more: an answer that still comes is
    // not reported, though its file is removed.
    void Abandon();

    // Reads the picture at `uri` (a file:// URI) and removes the file, but
    // only a regular file of this user's that held a picture; anything else
    // is left where it is. A null image when nothing could be read.
    static QImage TakePicture(const QString& uri, QString* why);

signals:
    void Answered(const QImage& picture);
    void Failed(const QString& reason);

private slots:
    void OnResponse(uint code, const QVariantMap& results);

private:
    void OnCallFinished(QDBusPendingCallWatcher* watcher);
    void Subscribe(const QString& path);
    void Report(const QImage& picture, const QString& reason);

    QDBusConnection bus;
    QString requestPath;
    bool waiting = false;
    bool abandoned = false;
};
