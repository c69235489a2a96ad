// SPDX-License-Identifier: GPL-3.0-or-later
#include "TerminationSignals.h"

#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <csignal>

namespace {
// The write end is all a signal handler may touch (write() is
// async-signal-safe); the event loop reads the other end.
int signalPipe[2] = {-1, -1};
const int SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};
}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal(std::move(onSignal)) {
    // The pair is made once and never closed, so a later instance reuses it. If it cannot be made,
    // the signals keep their current handling.
    if (signalPipe[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return;
    }
    notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        // Each signal is one byte, and one is read per activation; bytes still queued make the
        // notifier fire again.
        unsigned char number = 0;
        if (::read(signalPipe[1], &number, 1) == 1 && this->onSignal) {
            this->onSignal(number);
        }
    });
    // Handlers go in last, once the descriptor they write to exists.
    struct sigaction action = {};
    action.sa_handler = &TerminationSignals::Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : SIGNALS) {
        ::sigaction(number, &action, nullptr);
    }
}

TerminationSignals::~TerminationSignals() {
    // Restores the default action, not an earlier handler: from here these signals end the
    // process.
    for (int number : SIGNALS) {
        std::signal(number, SIG_DFL);
    }
}

void TerminationSignals::Handler(int signal) {
    // Signal numbers fit a byte: SIGTERM travels as 15 and reaches onSignal as 15.
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &number, 1);
}
