// SPDX-License-Identifier: GPL-3.0-or-later
#include "RepeatedMessageFilter.h"

RepeatedMessageFilter::RepeatedMessageFilter(QSet<QString>& said)
    : said(said), next(MessagePresenter::Current()), previous(Install(this)) {}

RepeatedMessageFilter::~RepeatedMessageFilter() {
    Install(previous);
}

void RepeatedMessageFilter::ShowMessage(const QString& text, const QString& caption) {
    if (said.contains(text)) {
        return;
    }
    said.insert(text);
    next.ShowMessage(text, caption);
}

int RepeatedMessageFilter::AskYesNo(const QString& text, const QString& caption) {
    return next.AskYesNo(text, caption);
}
