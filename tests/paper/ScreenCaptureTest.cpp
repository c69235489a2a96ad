// SPDX-License-Identifier: GPL-3.0-or-later
// The screen's picture through the desktop's Screenshot portal, on a private
// session bus: with no portal there, with one that answers at once, late,
// never, or refuses; and which of the files a portal names are read and
// removed.
#include <gtest/gtest.h>

#include <unistd.h>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <cstdio>

#include "ScreenCapture.h"
#include "ScreenshotPortal.h"

namespace {

// Bounds of the waits for an answer: one that comes (on a private bus, at
// once) is in long before, and one that must not be waited for would hold
// the test past its time limit.
constexpr int ANSWER_COMES_MS = 20000;
constexpr int ANSWER_NEVER_COMES_MS = 3600000;

// A session bus of the test's own, ended with it. It starts no services:
// the session bus's usual configuration would start the system's portal.
class PrivateBus {
public:
    PrivateBus() {
        QFile config(folder.filePath(QStringLiteral("bus.conf")));
        if (!folder.isValid() || !config.open(QIODevice::WriteOnly)) {
            return;
        }
        config.write(
            "<busconfig><type>session</type>"
            "<listen>unix:dir=" +
            QFile::encodeName(folder.path()) +
            "</listen>"
            "<auth>EXTERNAL</auth>"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
            "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>");
        config.close();
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--config-file=") + config.fileName(),
                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (daemon.waitForStarted() && daemon.waitForReadyRead(10000)) {
            address = QString::fromUtf8(daemon.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        for (const QString& name : names) {
            QDBusConnection::disconnectFromBus(name);
        }
        daemon.kill();
        daemon.waitForFinished();
    }
    bool IsRunning() const { return !address.isEmpty(); }
    QDBusConnection Connect() {
        const QString name = QStringLiteral("private%1").arg(names.size());
        names.append(name);
        return QDBusConnection::connectToBus(address, name);
    }

private:
    QTemporaryDir folder;
    QProcess daemon;
    QString address;
    QStringList names;
};

// The request object a portal makes for each call: a Close drops the
// request, and the portal then never answers it, though its backend may
// already have written the picture's file.
class FakeRequest : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Request")

public:
    bool closed = false;

public slots:
    void Close() { closed = true; }
};

// A portal that answers as told: at once (before its reply to the call),
// later on request, or never; with a file's URI or a refusal.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")

public:
    enum Mode { AT_ONCE, NEVER };

    FakePortal(QDBusConnection bus, Mode mode, uint code, const QString& uri)
        : bus(bus), mode(mode), code(code), uri(uri) {}

    bool Register() {
        return bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    // Answers the request made last, unless it was closed.
    void Answer() {
        if (request.closed) {
            return;
        }
        QDBusMessage response = QDBusMessage::createSignal(
            requestPath, QStringLiteral("org.freedesktop.portal.Request"),
            QStringLiteral("Response"));
        QVariantMap results;
        results.insert(QStringLiteral("uri"), uri);
        response << code << results;
        bus.send(response);
    }

    int calls = 0;

public slots:
    // Answered once every message the caller sent before has been handled.
    void Ping() {}

    QDBusObjectPath Screenshot(const QString& /*parent*/, const QVariantMap& options,
                               const QDBusMessage& message) {
        ++calls;
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                          .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        interactive = options.value(QStringLiteral("interactive"), true).toBool();
        bus.registerObject(requestPath, &request, QDBusConnection::ExportAllSlots);
        if (mode == AT_ONCE) {
            // Sent before the reply to this call.
            Answer();
        }
        return QDBusObjectPath(requestPath);
    }

public:
    bool interactive = true;
    FakeRequest request;

private:
    QDBusConnection bus;
    Mode mode;
    uint code;
    QString uri;
    QString requestPath;
};

// What is written to standard error meanwhile.
class StandardError {
public:
    StandardError() {
        std::fflush(stderr);
        saved = ::dup(2);
        file = std::tmpfile();
        ::dup2(::fileno(file), 2);
    }
    ~StandardError() { Restore(); }
    QStringList Lines() {
        Restore();
        std::rewind(file);
        QByteArray text;
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
            text.append(buffer, static_cast<qsizetype>(n));
        }
        return QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    void Restore() {
        if (saved >= 0) {
            std::fflush(stderr);
            ::dup2(saved, 2);
            ::close(saved);
            saved = -1;
        }
    }
    int saved = -1;
    FILE* file = nullptr;
};

// Processes events until `done` holds; false when it did not within ten
// seconds (a generous bound: nothing here measures time).
template <typename Condition>
bool ProcessUntil(Condition done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QImage Pattern(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
        }
    }
    return image;
}

class ScreenCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.IsRunning()) {
            GTEST_SKIP() << "no dbus-daemon to run a private bus";
        }
        ASSERT_TRUE(folder.isValid());
        screen = QGuiApplication::primaryScreen();
        ASSERT_NE(screen, nullptr);
    }

    // A picture of the whole screen where a portal would write it.
    QString WriteScreenPicture(const QString& name) {
        const QString path = folder.filePath(name);
        screenPicture = Pattern(screen->size().width(), screen->size().height());
        EXPECT_TRUE(screenPicture.save(path, "PNG"));
        return path;
    }

    PrivateBus bus;
    QTemporaryDir folder;
    QScreen* screen = nullptr;
    QImage screenPicture;
    const QRect area = QRect(10, 20, 64, 48);
};

TEST_F(ScreenCaptureTest, WithoutPortalThePaperIsWhiteAndOneLineSaysWhy) {
    ScreenCapture capture;
    int pictures = 0;
    capture.onPicture = [&pictures](const QImage&) { ++pictures; };
    StandardError error;
    capture.StartPortal(screen, area, bus.Connect());
    // Far longer than the test may take (its time limit ends it): the error
    // reply ends the wait.
    capture.Wait(ANSWER_NEVER_COMES_MS);
    const QStringList lines = error.Lines();
    EXPECT_FALSE(capture.IsPending());
    EXPECT_TRUE(capture.Picture().isNull());
    EXPECT_EQ(pictures, 0);
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("the paper is white: no screenshot portal")))
        << lines[0].toStdString();
}

TEST_F(ScreenCaptureTest, AnAnswerAtOnceIsCutToTheAreaAndItsFileRemoved) {
    const QString path = WriteScreenPicture(QStringLiteral("out.png"));
    FakePortal portal(bus.Connect(), FakePortal::AT_ONCE, 0, QUrl::fromLocalFile(path).toString());
    ASSERT_TRUE(portal.Register());
    ScreenCapture capture;
    QImage laidIn;
    int pictures = 0;
    capture.onPicture = [&](const QImage& picture) {
        laidIn = picture;
        ++pictures;
    };
    StandardError error;
    capture.StartPortal(screen, area, bus.Connect());
    EXPECT_TRUE(capture.IsPending());
    capture.Wait(ANSWER_COMES_MS);
    const QStringList lines = error.Lines();
    EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(portal.interactive);
    EXPECT_EQ(portal.calls, 1);
    EXPECT_EQ(pictures, 1);
    const QImage expected = screenPicture.copy(area).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(capture.Picture().convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_EQ(laidIn.convertToFormat(QImage::Format_RGB32), expected);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(ScreenCaptureTest, ARefusalGivesWhitePaperAndOneLine) {
    const QString path = WriteScreenPicture(QStringLiteral("out.png"));
    FakePortal portal(bus.Connect(), FakePortal::AT_ONCE, 1, QUrl::fromLocalFile(path).toString());
    ASSERT_TRUE(portal.Register());
    ScreenCapture capture;
    StandardError error;
    capture.StartPortal(screen, area, bus.Connect());
    capture.Wait(ANSWER_COMES_MS);
    const QStringList lines = error.Lines();
    EXPECT_TRUE(capture.Picture().isNull());
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("refused"))) << lines[0].toStdString();
}

TEST_F(ScreenCaptureTest, APortalThatDoesNotAnswerIsWaitedForABoundedTimeOnly) {
    const QString path = WriteScreenPicture(QStringLiteral("late.png"));
    FakePortal portal(bus.Connect(), FakePortal::NEVER, 0, QUrl::fromLocalFile(path).toString());
    ASSERT_TRUE(portal.Register());
    ScreenCapture capture;
    int pictures = 0;
    capture.onPicture = [&pictures](const QImage&) { ++pictures; };
    StandardError error;
    QDBusConnection captureBus = bus.Connect();
    capture.StartPortal(screen, area, captureBus);
    ASSERT_TRUE(ProcessUntil([&portal] { return portal.calls == 1; }));
    capture.Wait(50);
    const QStringList lines = error.Lines();
    EXPECT_FALSE(capture.IsPending());
    EXPECT_TRUE(capture.Picture().isNull());
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(lines[0].contains(QStringLiteral("no answer from the screenshot portal")))
        << lines[0].toStdString();

    // The answer that comes after the window has shown would show the window:
    // it is not laid in, but its file is removed all the same. The request is
    // left open for it: a portal answers no closed request, though its
    // backend may already have written the file.
    captureBus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                       QStringLiteral("/org/freedesktop/portal/desktop"),
                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                       QStringLiteral("Ping")),
        QDBus::BlockWithGui);
    EXPECT_FALSE(portal.request.closed);
    portal.Answer();
    EXPECT_TRUE(ProcessUntil([&path] { return !QFile::exists(path); }));
    EXPECT_EQ(pictures, 0);
    EXPECT_TRUE(capture.Picture().isNull());
}

// Which files named by an answer are read and removed.
TEST_F(ScreenCaptureTest, OnlyAPictureInAPlainFileIsReadAndRemoved) {
    const QString picture = WriteScreenPicture(QStringLiteral("picture.png"));
    const QString text = folder.filePath(QStringLiteral("notes.txt"));
    {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    const QString link = folder.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(picture, link));
    const QString folderUri = QUrl::fromLocalFile(folder.path()).toString();

    struct Case {
        const char* what;
        QString uri;
        bool read;
        QStringList kept;  // files that must still be there afterwards
    };
    const Case cases[] = {
        {"a link to a picture", QUrl::fromLocalFile(link).toString(), false, {link, picture}},
        {"a file that is no picture", QUrl::fromLocalFile(text).toString(), false, {text}},
        {"a folder", folderUri, false, {folder.path()}},
        {"no file URI", QStringLiteral("https://example.org/out.png"), false, {}},
        {"a relative path", QStringLiteral("file:out.png"), false, {}},
        {"a missing file", QUrl::fromLocalFile(folder.filePath("none.png")).toString(), false, {}},
        {"a picture", QUrl::fromLocalFile(picture).toString(), true, {link}},
    };
    for (const Case& c : cases) {
        QString why;
        const QImage image = ScreenshotPortal::TakePicture(c.uri, &why);
        EXPECT_EQ(!image.isNull(), c.read) << c.what;
        EXPECT_EQ(why.isEmpty(), c.read) << c.what;
        for (const QString& kept : c.kept) {
            EXPECT_TRUE(QFileInfo(kept).exists() || QFileInfo(kept).isSymLink())
                << c.what << ": " << kept.toStdString();
        }
    }
    EXPECT_FALSE(QFile::exists(picture));
}

}  // namespace

#include "ScreenCaptureTest.moc"
