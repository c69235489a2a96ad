// SPDX-License-Identifier: GPL-3.0-or-later
#include "MessagePresenter.h"

#include <cstdio>

namespace {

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

StderrPresenter fallbackPresenter;
MessagePresenter* currentPresenter = nullptr;

}  // namespace

MessagePresenter::~MessagePresenter() = default;

MessagePresenter& MessagePresenter::Current() {
    return currentPresenter ? *currentPresenter : fallbackPresenter;
}

MessagePresenter* MessagePresenter::Install(MessagePresenter* presenter) {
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
