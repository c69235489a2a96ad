// SPDX-License-Identifier: GPL-3.0-or-later
// Prepares a settings folder (XDG_CONFIG_HOME) and a data folder for the
// start-up benchmark: `MakeNotes folder width height count [due]` writes
// `count` notes of the page size with ink over them, the last but one shown
// at start; with `due`, the first note's reminder is due now.
#include <QCoreApplication>
#include <QDir>
#include <cstdlib>
#include <ctime>

#include "NoteBook.h"
#include "SettingsStore.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 5) {
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const int count = std::atoi(argv[4]);
    const bool due = argc > 5;
    QDir().mkpath(folder);
    SettingsStore().WriteSavePath(folder);
    SettingsStore().WriteRecentPage(count > 1 ? count / 2 : 1);
    if (count == 0) {
        return 0;
    }
    NoteBook book(nullptr, width, height);
    book.SetSavePath(folder);
    book.NewPage(nullptr);
    book.ReadIndex();
    const Pen pen(3, 0x402010);
    for (int i = 0; i < count; ++i) {
        NotePage* page = i == 0 ? book.Page() : book.NewPage(nullptr);
        page->SelectPen(&pen);
        for (int y = (i * 5) % 16; y < height; y += 16) {
            page->DrawLine(0, y, width - 1, (y * 7 + i) % height);
        }
        page->SetDirty(true);
        book.SaveCurrent();
    }
    if (due) {
        book.GoTo(0);
        NoteInfo* info = book.CurrentInfo();
        const std::time_t then = std::time(nullptr) - 120;
        std::tm t{};
        localtime_r(&then, &t);
        info->SetState(ALARM);
        info->SetAlarmDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        info->SetAlarmTime(t.tm_hour, t.tm_min);
    }
    book.MergeAndWriteIndex();
    return 0;
}
