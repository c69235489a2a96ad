// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's floor for start-up: a full-screen Qt window holding nothing
// but a plain page area and the same command bar the note window lays over
// its page, with the same menu, selector and buttons. With --page-image the
// page area holds a picture of the screen's size in device pixels, as the
// note window holds its page, paints from it, repaints it whole on the Right
// key and draws a line into it as the first button is dragged: the floor for
// a page turn and a pen stroke too.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QToolBar>
#include <QWidget>

#include "CommandBar.h"
#include "CommandBarOverlay.h"
#include "CommandPictures.h"

namespace {

class Page : public QWidget {
public:
    Page(QWidget* parent, bool withImage) : QWidget(parent), withImage(withImage) {}

protected:
    void resizeEvent(QResizeEvent*) override {
        if (!withImage) {
            return;
        }
        const qreal ratio = devicePixelRatioF();
        image = QImage(size() * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        // Something other than one colour, so that nothing can take a short cut.
        for (int y = 0; y < image.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                row[x] = qRgb(200 + (x & 31), 210 + (y & 31), 190 + ((x + y) & 31));
            }
        }
    }
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        if (withImage) {
            painter.drawImage(event->rect(), image,
                              QRectF(event->rect().topLeft() * devicePixelRatioF(),
                                     event->rect().size() * devicePixelRatioF()));
        } else {
            painter.fillRect(rect(), Qt::white);
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Right) {
            update();
        }
    }
    void mousePressEvent(QMouseEvent* event) override { last = event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!withImage) {
            return;
        }
        const QPoint now = event->position().toPoint();
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 2));
        painter.drawLine(last, now);
        update(QRect(last, now).normalized().adjusted(-2, -2, 2, 2));
        last = now;
    }

private:
    bool withImage;
    QImage image;
    QPoint last;
};

class Window : public QWidget {
public:
    explicit Window(bool withImage) {
        setWindowTitle(QStringLiteral("Bare"));
        setWindowIcon(CommandPictures::ProgramIcon());
        page = new Page(this, withImage);
        page->setFocusPolicy(Qt::StrongFocus);
        page->setAttribute(Qt::WA_OpaquePaintEvent);
        bar = new QToolBar(this);
        const auto ignore = [](int) {};
        QMenu* menu = CommandBar::Begin(
            *bar, QSize(CommandPictures::BUTTON_WIDTH, CommandPictures::BUTTON_HEIGHT),
            QStringLiteral("menu"));
        for (int i = 0; i < 14; ++i) {
            CommandBar::Bind(menu->addAction(QStringLiteral("Item %1").arg(i)), i + 1, ignore);
        }
        auto* combo = new QComboBox(bar);
        combo->addItems({QStringLiteral("Hand"), QStringLiteral("Pen"), QStringLiteral("Eraser")});
        combo->setMinimumWidth(55);
        bar->addWidget(combo);
        for (int i = 0; i < 6; ++i) {
            CommandBar::AddButton(*bar, QIcon(CommandPictures::Button(i)),
                                  QStringLiteral("Button %1").arg(i), 100 + i, ignore);
        }
        CommandBar::KeepFocusOff(*bar);
    }

protected:
    void resizeEvent(QResizeEvent*) override { CommandBarOverlay::LayOut(*this, *page, *bar); }

private:
    Page* page;
    QToolBar* bar;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Window window(app.arguments().contains(QStringLiteral("--page-image")));
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.showFullScreen();
    return app.exec();
}
