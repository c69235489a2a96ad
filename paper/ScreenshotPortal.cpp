// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenshotPortal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>

namespace {

const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SCREENSHOT_INTERFACE = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString REQUEST_INTERFACE = QStringLiteral("org.freedesktop.portal.Request");

// A picture of a whole screen is a few megabytes; a file far larger than
// any screen's is not one.
constexpr qint64 LARGEST_FILE = 512LL * 1024 * 1024;

}  // namespace

ScreenshotPortal::ScreenshotPortal(QObject* parent)
    : ScreenshotPortal(QDBusConnection::sessionBus(), parent) {}

ScreenshotPortal::ScreenshotPortal(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus(bus) {}

ScreenshotPortal::~ScreenshotPortal() {
    Abandon();
}

bool ScreenshotPortal::Request() {
    if (!bus.isConnected()) {
        Report(QImage(), QStringLiteral("no session bus"));
        return false;
    }
    // The portal answers on a request object named after this connection and
    // a token of ours. Subscribing after the call could miss an answer that
    // comes at once.
    const QString token = QStringLiteral("padwick%1").arg(QRandomGenerator::global()->generate());
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    Subscribe(QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token));

    QDBusMessage call = QDBusMessage::createMethodCall(
        PORTAL_SERVICE, PORTAL_PATH, SCREENSHOT_INTERFACE, QStringLiteral("Screenshot"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    call << QString() << options;
    waiting = true;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* finished) { OnCallFinished(finished); });
    return true;
}

void ScreenshotPortal::Abandon() {
    // The request is not closed: a portal answers no closed request, while
    // its backend may already have written the picture to a file (one in
    // /tmp, readable by all), which then nobody would remove. The answer is
    // still taken when it comes, and its file removed.
    if (waiting) {
        abandoned = true;
    }
}

void ScreenshotPortal::Subscribe(const QString& path) {
    if (path == requestPath) {
        return;
    }
    // Only the portal's own signals: another program on the bus must not be
    // able to name a file for this one to read and remove.
    bus.connect(PORTAL_SERVICE, path, REQUEST_INTERFACE, QStringLiteral("Response"), this,
                SLOT(OnResponse(uint, QVariantMap)));
    requestPath = path;
}

void ScreenshotPortal::OnCallFinished(QDBusPendingCallWatcher* watcher) {
    watcher->deleteLater();
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        Report(QImage(), QStringLiteral("no screenshot portal (%1)").arg(reply.error().message()));
        return;
    }
    // Portals older than the handle token answer on a path of their own.
    Subscribe(reply.value().path());
}

void ScreenshotPortal::OnResponse(uint code, const QVariantMap& results) {
    if (!waiting) {
        return;
    }
    if (code != 0) {
        Report(QImage(), QStringLiteral("the screenshot portal refused (answer %1)").arg(code));
        return;
    }
    QString why;
    const QImage picture = TakePicture(results.value(QStringLiteral("uri")).toString(), &why);
    Report(picture, why);
}

void ScreenshotPortal::Report(const QImage& picture, const QString& reason) {
    const bool report = waiting ? !abandoned : true;
    waiting = false;
    if (!report) {
        return;
    }
    if (picture.isNull()) {
        emit Failed(reason);
    } else {
        emit Answered(picture);
    }
}

QImage ScreenshotPortal::TakePicture(const QString& uri, QString* why) {
    QString reason;
    QImage picture;
    const QUrl url(uri, QUrl::StrictMode);
    const QString path = url.isLocalFile() && url.host().isEmpty() ? url.toLocalFile() : QString();
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) {
        reason = QStringLiteral("the screenshot portal named no local file");
    } else {
        const QByteArray name = QFile::encodeName(path);
        // Opened without following a link, and checked on the open file, so
        // that only a plain file of this user's is read and removed.
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat opened {};
        if (fd < 0 || ::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) ||
            opened.st_uid != ::getuid() || opened.st_size > LARGEST_FILE) {
            reason = QStringLiteral("the screenshot portal's file %1 is not a picture of ours")
                         .arg(path);
        } else {
            QFile file;
            if (file.open(fd, QIODevice::ReadOnly)) {
                picture = QImage::fromData(file.readAll());
            }
            struct stat named {};
            // The name must still be the file that was read.
            if (!picture.isNull() && ::lstat(name.constData(), &named) == 0 &&
                named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
                ::unlink(name.constData());
            }
            if (picture.isNull()) {
                reason =
                    QStringLiteral("the screenshot portal's file %1 holds no picture").arg(path);
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (why) {
        *why = reason;
    }
    return picture;
}
