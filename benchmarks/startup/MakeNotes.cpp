// SPDX-License-Identifier: GPL-3.0-or-later
// Prepares a settings folder (XDG_CONFIG_HOME) and a data folder for the
// start-up benchmark: `MakeNotes folder width height count [due|linked]`
// writes `count` notes of the page size with ink over them, the last but one
// shown at start; with `due`, the first note's reminder is due now; with
// `linked`, one page file is written and linked under every other note's
// name, so that a folder of thousands of notes takes the disk of one.
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "IndexFile.h"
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
    const bool due = argc > 5 && std::strcmp(argv[5], "due") == 0;
    const bool linked = argc > 5 && std::strcmp(argv[5], "linked") == 0;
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
    for (int i = 0; i < (linked ? 1 : count); ++i) {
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
    if (linked) {
        const QByteArray page = QFile::encodeName(book.PagePath(0));
        for (int i = 1; i < count; ++i) {
            if (::link(page.constData(), QFile::encodeName(book.PagePath(i)).constData()) != 0) {
                return 1;
            }
        }
        // The index of them all; their ids are made at the first start.
        QFile index(book.IndexPath());
        if (!index.open(QIODevice::WriteOnly) ||
            index.write(IndexFile::SerializeRecords(count, std::vector<NoteInfo>(count))) < 0) {
            return 1;
        }
        index.close();
        QFile::remove(folder + QStringLiteral("/note.ids"));
    }
    return 0;
}
