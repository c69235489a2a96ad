// SPDX-License-Identifier: GPL-3.0-or-later
#include "AboutDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QVBoxLayout>

#include "AboutPicture.h"

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About"));
    setModal(true);
    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("picture"));
    picture->setPixmap(QPixmap::fromImage(AboutPicture::Make()));
    picture->setFixedSize(AboutPicture::WIDTH, AboutPicture::HEIGHT);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

AboutDialog::~AboutDialog() = default;

// The picture passes the pen's press and release on to the dialog; only the
// release ends it.
void AboutDialog::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        done(0);
    }
    QDialog::mouseReleaseEvent(event);
}

void AboutDialog::keyPressEvent(QKeyEvent* event) {
    // Without a button there is no default button for Enter to press: it is
    // the dialog's OK here.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
