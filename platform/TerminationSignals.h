// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (logout, shutdown, Ctrl+C in a terminal)
// into a call on the event loop, so that a program can end its window the
// ordinary way and write what it holds, instead of dying on the spot.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    // Calls `onSignal` on the event loop for each signal that arrives.
    explicit TerminationSignals(std::function<void(int)> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    static void Handler(int signal);

    std::function<void(int)> onSignal;
    QSocketNotifier* notifier = nullptr;
};
