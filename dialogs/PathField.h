// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>
#include <QSize>
#include <QString>

class QPaintEvent;

// A read-only field that shows a path. Where the field is too narrow for the
// whole path, it shows the path's start and end with an ellipsis between, so
// that both the place and the folder's own name stay in sight (a plain line
// edit shows only the tail); the whole path is its text and its tool tip.
class PathField : public QLineEdit {
    Q_OBJECT

public:
    explicit PathField(QWidget* parent = nullptr);
    ~PathField() override;

    // What the field shows in its present width.
    QString ShownText() const;
    // Wide enough for the whole path, up to half the screen's width.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRect TextArea() const;
};
