// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QImage>
#include <QString>

// The pictures of the notifier's two command-bar buttons (tool-bar resource
// 130): each 56 × 17, a word in a bright colour on a dark ground.
class AlarmButtons {
public:
    static constexpr int WIDTH = 56;
    static constexpr int HEIGHT = 17;

    // "Snooze": yellow on olive.
    static QImage Snooze();
    // "Dismiss": green on dark green.
    static QImage Dismiss();

    static QImage Picture(const QString& word, const QColor& ink, const QColor& ground);
};
