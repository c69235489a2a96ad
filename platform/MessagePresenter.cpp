// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessagePresenter.h"

#include <cstdio>

namespace {

// Routes messages and questions to whichever presenter is installed, or to standard error when
// there is none. One shared pointer, set by Install, decides this; Current reads it afresh at each
// call, and both the free functions and the forwarding presenter go through Current. A replacement
// therefore takes effect at the next call, even for code that took its reference from Installed
// long before.
class StderrPresenter final : public MessagePresenter {
public:
    void ShowMessage(const QString& text, const QString& caption) override {
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    }
    int AskYesNo(const QString& text, const QString& caption) override {
        ShowMessage(text, caption);
        return IDNO;
    }
};

// The program may install another presenter later (at a termination
// signal nobody is there to answer a box any more).
class InstalledPresenter final : public MessagePresenter {
public:
    void ShowMessage(const QString& text, const QString& caption) override {
        MessagePresenter::Current().ShowMessage(text, caption);
    }
    int AskYesNo(const QString& text, const QString& caption) override {
        return MessagePresenter::Current().AskYesNo(text, caption);
    }
};

StderrPresenter fallbackPresenter;
MessagePresenter* currentPresenter = nullptr;

}  // namespace

MessagePresenter::~MessagePresenter() = default;

MessagePresenter& MessagePresenter::Current() {
    return currentPresenter ? *currentPresenter : fallbackPresenter;
}

MessagePresenter& MessagePresenter::Installed() {
    // Built on the first call and keeps no target of its own, so it can be handed out before
    // anything is installed.
    static InstalledPresenter presenter;
    return presenter;
}

MessagePresenter* MessagePresenter::Install(MessagePresenter* presenter) {
    // The old pointer is returned as it was, null for the fallback, so a caller can pass it back
    // to Install to undo the change.
    MessagePresenter* previous = currentPresenter;
    currentPresenter = presenter;
    return previous;
}

void ShowMessage(const QString& text, const QString& caption) {
    MessagePresenter::Current().ShowMessage(text, caption);
}

int AskYesNo(const QString& text, const QString& caption) {
    return MessagePresenter::Current().AskYesNo(text, caption);
}
