// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's floor for start-up: a full-screen Qt window holding nothing
// but a plain page area and the same command bar the note window lays over
// its page, with the same menu, selector and buttons.
#include <QApplication>
#include <QComboBox>
#include <QMenu>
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
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

class Window : public QWidget {
public:
    Window() {
        setWindowTitle(QStringLiteral("Bare"));
        setWindowIcon(CommandPictures::ProgramIcon());
        page = new Page(this);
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
    Window window;
    window.setGeometry(QGuiApplication::primaryScreen()->geometry());
    window.showFullScreen();
    return app.exec();
}
