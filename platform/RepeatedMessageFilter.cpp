// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepeatedMessageFilter.h"

// Forwards to a presenter it does not own, which must outlive it.
RepeatedMessageFilter::RepeatedMessageFilter(MessagePresenter& next) : next(next) {}

void RepeatedMessageFilter::End(bool succeeded) {
    filtering = false;
    // After a failed try the texts are kept, so the next Begin still silences them.
    if (succeeded) {
        said.clear();
    }
}

void RepeatedMessageFilter::ShowMessage(const QString& text, const QString& caption) {
    if (filtering) {
        // The text alone decides; another caption does not make it new.
        if (said.contains(text)) {
            return;
        }
        said.insert(text);
    }
    next.ShowMessage(text, caption);
}

int RepeatedMessageFilter::AskYesNo(const QString& text, const QString& caption) {
    return next.AskYesNo(text, caption);
}
