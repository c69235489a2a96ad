// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <initializer_list>
#include <memory>

#include "ConfigFolder.h"
#include "NoteWindow.h"
#include "RecordingMessagePresenter.h"
#include "RecordingRunAtTimeService.h"
#include "SettingsStore.h"

// The window over a data folder prepared beforehand, opened and closed as
// the program does.
class NoteWindowFolderFixture : public ::testing::Test {
protected:
    // Opens no window, so a test can fill the folder with Put before it calls Open.
    void SetUp() override {
        ASSERT_TRUE(QDir().mkpath(Folder()));
        SettingsStore().WriteSavePath(Folder());
    }
    void TearDown() override { window.reset(); }

    QString Folder() const { return saveDir.path() + QStringLiteral("/notes"); }
    // Adds no separator, so `name` must start with a slash: "/note.info" gives
    // ".../notes/note.info".
    QString Path(const QString& name) const { return Folder() + name; }
    // A file that cannot be opened gives empty bytes, the same as an empty file.
    QByteArray Bytes(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void Put(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Four bytes with the count in the first, a newline, then the lines exactly as given, so each
    // must bring its own line end: {"a\n", "b\n"} gives 2, 0, 0, 0, "\na\nb\n". The count has one
    // byte, so 256 lines would wrap to 0.
    static QByteArray Index(std::initializer_list<const char*> lines) {
        QByteArray out(4, '\0');
        out[0] = static_cast<char>(lines.size());
        out.append('\n');
        for (const char* line : lines) {
            out.append(line);
        }
        return out;
    }

    void Open() {
        window = std::make_unique<NoteWindow>();
        window->SetWindowArea(QRect(0, 0, 160, 150));
        ASSERT_TRUE(window->OnInitDialog());
        window->show();
    }
    // Needs an open window; afterwards Open can start a new one over the same folder.
    void Close() {
        window->OnDestroy();
        window.reset();
    }
    QString Messages() const { return presenter.messages.join('\n'); }

    ConfigFolder config;
    QTemporaryDir saveDir;
    RecordingMessagePresenter presenter;
    RecordingRunAtTimeService scheduler;
    std::unique_ptr<NoteWindow> window;
};
