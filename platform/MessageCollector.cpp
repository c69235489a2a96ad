// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessageCollector.h"

#include <utility>

// Holds back the texts of messages, without their captions, while collecting, and hands them over
// once, leaving the list empty for the next round.
QStringList MessageCollector::Take() {
    collecting = false;
    return std::exchange(kept, {});
}

void MessageCollector::ShowMessage(const QString& text, const QString& caption) {
    if (collecting) {
        kept.append(text);
        return;
    }
    next.ShowMessage(text, caption);
}

int MessageCollector::AskYesNo(const QString& text, const QString& caption) {
    return next.AskYesNo(text, caption);
}
