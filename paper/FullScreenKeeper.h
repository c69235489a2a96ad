// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QWidget;

// Keeps a window full screen once it was made so: when it is shown or
// activated and is no longer full screen (on sway another program took the
// one full-screen place, and the window was tiled meanwhile), it asks again.
// Only then, never at a state change itself, so that a desktop that refuses
// is not asked in a loop.
class FullScreenKeeper : public QObject {
public:
    explicit FullScreenKeeper(QWidget* window);
    // From now on the window is to stay full screen.
    void Keep() { keeping = true; }
    bool IsKeeping() const { return keeping; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window;
    bool keeping = false;
};
