// SPDX-License-Identifier: GPL-3.0-or-later
#include "PathField.h"

#include <QFontMetrics>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>

namespace {

// The gap QLineEdit keeps between its frame and its text, on either side.
constexpr int TEXT_GAP = 2;

}  // namespace

// Changing the text is the one trigger: the handler below refreshes the tool tip, the size and the
// picture together.
PathField::PathField(QWidget* parent) : QLineEdit(parent) {
    setReadOnly(true);
    connect(this, &QLineEdit::textChanged, this, [this](const QString& path) {
        setToolTip(path);
        // sizeHint() depends on the text, so the layout must be told to ask for it again.
        updateGeometry();
        update();
    });
}

PathField::~PathField() = default;

// The style's contents rectangle less the margins and the gap. ShownText() shortens to this width
// and paintEvent() draws in it, so both must use the same area.
QRect PathField::TextArea() const {
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this);
    const QMargins margins = textMargins();
    return contents.adjusted(margins.left() + TEXT_GAP, margins.top(),
                             -(margins.right() + TEXT_GAP), -margins.bottom());
}

QString PathField::ShownText() const {
    // A very narrow field can give a negative width, which counts as 0.
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, std::max(0, TextArea().width()));
}

QSize PathField::sizeHint() const {
    QSize hint = QLineEdit::sizeHint();
    // As QLineEdit sizes itself for 17 x's, for the whole path instead.
    const QMargins margins = textMargins();
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    // A path 300 pixels wide with no margins asks for 300 + 4 + 1 = 305; the style then adds its
    // frame.
    const QSize text(fontMetrics().horizontalAdvance(this->text()) + 2 * TEXT_GAP + margins.left() +
                         margins.right() + 1,
                     hint.height());
    int wanted = style()->sizeFromContents(QStyle::CT_LineEdit, &panel, text, this).width();
    if (const QScreen* shown = screen()) {
        wanted = std::min(wanted, shown->availableGeometry().width() / 2);
    }
    // A short or empty path keeps the ordinary width of a line edit.
    hint.setWidth(std::max(hint.width(), wanted));
    return hint;
}

// Replaces the base class's painting, which would draw the unshortened text.
void PathField::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(TextArea(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ShownText());
}
