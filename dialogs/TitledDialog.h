// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

class QPainter;

// A dialog with a title band across the top of its client area: the title in
// bold dark blue, and a black rule under it. Derived dialogs set `title` and
// keep their controls below the band.
class TitledDialog : public QDialog {
    Q_OBJECT

public:
    // The band's height in pixels; the rule is drawn on the row below it.
    static constexpr int BAND_HEIGHT = 22;
    // The title's colour, red 0, green 0, blue 156.
    static constexpr QRgb TITLE_COLOUR = 0xFF00009C;

    explicit TitledDialog(QWidget* parent = nullptr);
    ~TitledDialog() override;

    QString title;

    const QFont& TitleFont() const { return titleFont; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Called after the band is painted, whether or not there is a title.
    virtual void OnPaintExtra(QPainter& painter);

private:
    QFont titleFont;
};
