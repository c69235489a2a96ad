// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include "MessagePresenter.h"

// Installs itself for its lifetime (unless made NOT_INSTALLED, to be given
// to what uses it): records every message and question, and answers
// questions with `answer`.
class RecordingMessagePresenter final : public MessagePresenter {
public:
    enum NotInstalled { NOT_INSTALLED };

    RecordingMessagePresenter() : previous(Install(this)), installed(true) {}
    explicit RecordingMessagePresenter(NotInstalled) {}
    ~RecordingMessagePresenter() override {
        if (installed) {
            Install(previous);
        }
    }
    RecordingMessagePresenter(const RecordingMessagePresenter&) = delete;
    RecordingMessagePresenter& operator=(const RecordingMessagePresenter&) = delete;

    void ShowMessage(const QString& text, const QString& caption) override {
        messages.append(text);
        captions.append(caption);
    }
    int AskYesNo(const QString& text, const QString& caption) override {
        messages.append(text);
        captions.append(caption);
        return answer;
    }

    QStringList messages;
    QStringList captions;  // one per message, in the same order
    int answer = IDYES;

private:
    MessagePresenter* previous = nullptr;
    bool installed = false;
};
