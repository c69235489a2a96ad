// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ctime>
#include <memory>

#include "IndexFile.h"
#include "IndexLock.h"
#include "MachineLocalFiles.h"
#include "NoteBook.h"
#include "RecordingMessagePresenter.h"
#include "RecordingRunAtTimeService.h"

// Collections of 8 × 6 pages in a fresh folder, started the way the note
// program starts them, with a fixed clock (2006-01-02 08:30 local).
class NoteBookFixture : public ::testing::Test {
protected:
    // A row takes 8 × 3 = 24 bytes, a multiple of four, so FileMark can work out offsets without
    // row padding. Another width may need it.
    static constexpr int W = 8;
    static constexpr int H = 6;
    static constexpr const char* NOTIFIER = "/opt/padwick/chimer";

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        now = At(30);
    }

    // 2006-01-02 08:<minute> local, as a calendar time.
    static std::time_t At(int minute) {
        std::tm local{};
        // A std::tm counts years from 1900 and months from 0, so January is 0.
        local.tm_year = 2006 - 1900;
        local.tm_mon = 0;
        local.tm_mday = 2;
        local.tm_hour = 8;
        // mktime carries minutes beyond 59 over into the hour: At(90) is 09:30.
        local.tm_min = minute;
        // A negative value lets mktime find out whether daylight saving time applies.
        local.tm_isdst = -1;
        return std::mktime(&local);
    }

    // A snoozeMinute of 0 means no snooze, so a snooze at exactly 08:00 cannot be made this way.
    static NoteInfo Reminder(std::int8_t state, int minute, int snoozeMinute = 0) {
        NoteInfo record;
        record.SetState(state);
        record.SetAlarmDate(2006, 1, 2);
        record.SetAlarmTime(8, static_cast<unsigned>(minute));
        if (snoozeMinute != 0) {
            record.SetSnoozeDate(2006, 1, 2);
            record.SetSnoozeTime(8, static_cast<unsigned>(snoozeMinute));
        }
        return record;
    }

    std::unique_ptr<NoteBook> Open(bool owner = true) {
        auto book = std::make_unique<NoteBook>(nullptr, W, H);
        book->SetLayoutOwner(owner);
        book->SetNotifierPath(QString::fromLatin1(NOTIFIER));
        // The clock reads now at each call, so a test moves time on by assigning to now. It holds
        // the fixture's address, so the book must not outlive the fixture.
        book->SetClock([this] { return now; });
        book->SetSavePath(folder);
        book->NewPage(nullptr);
        book->Page()->SetDirty(false);
        // The index is read last, when owner, notifier, clock and folder are in place for it.
        book->ReadIndex();
        return book;
    }

    // Notes differ in the first component only: note 0 has 10 and note 2 has 30. It fits a byte up
    // to note 24, which has 250.
    static COLORREF NoteColour(int i) { return MakeColour(10 * (i + 1), 20, 30); }
    void Mark(NoteBook& b, COLORREF colour) { b.Page()->PlotPixel(0, 0, colour); }
    COLORREF Shown(const NoteBook& b) const { return b.Page()->InkDC()->GetPixel(0, 0); }

    // n saved notes, note i marked with NoteColour(i); note n - 1 current.
    void MakeNotes(int n) {
        book = Open();
        Mark(*book, NoteColour(0));
        for (int i = 1; i < n; ++i) {
            book->NewPage(nullptr);
            Mark(*book, NoteColour(i));
        }
        // Only the last note is saved here; the earlier ones depend on NewPage saving the page it
        // leaves. A failed ASSERT ends this helper but not the test that called it.
        ASSERT_TRUE(book->SaveCurrent());
    }

    // Names are appended as they are and so must begin with a slash.
    QString Path(const QString& name) const { return folder + name; }
    QString PageName(int i) const { return QStringLiteral("/notefile%1.dat").arg(i); }
    // A missing file and an empty one give the same result; Exists tells them apart.
    QByteArray Bytes(const QString& name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void Put(const QString& name, const QByteArray& bytes) const {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    bool Exists(const QString& name) const { return QFile::exists(Path(name)); }
    // The layout generation file, which this machine keeps outside the folder.
    QByteArray LayoutBytes() const {
        QFile file(NoteBook::LayoutPathFor(folder));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void PutLayout(const QByteArray& bytes) const {
        QFile file(NoteBook::LayoutPathFor(folder));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The top-left pixel stored in page file i; 0xFFFFFFFF when missing.
    COLORREF FileMark(int i) const {
        const QByteArray bytes = Bytes(PageName(i));
        // Five of the six rows are skipped, as the top row is stored last: 14 + 5 × 24 = 134. The
        // pixel's three bytes are handed to MakeColour in reverse order, and a file shorter than
        // 137 bytes counts as missing.
        const int at = 14 + (H - 1) * W * 3;
        if (bytes.size() < at + 3) {
            return 0xFFFFFFFF;
        }
        return MakeColour(static_cast<std::uint8_t>(bytes[at + 2]),
                          static_cast<std::uint8_t>(bytes[at + 1]),
                          static_cast<std::uint8_t>(bytes[at]));
    }
    // Comparing these with NoteColour values shows which note lies in which page file.
    std::vector<COLORREF> FileMarks(int n) const {
        std::vector<COLORREF> marks;
        for (int i = 0; i < n; ++i) {
            marks.push_back(FileMark(i));
        }
        return marks;
    }
    IndexFile::Contents StoredIndex() const {
        // Parsed afresh from the disk, so it shows what was written and not what the open book
        // holds in memory.
        return IndexFile::Parse(Bytes(QStringLiteral("/note.info")), 1000);
    }

    QTemporaryDir dir;
    QString folder;
    std::time_t now = 0;
    RecordingMessagePresenter messages;
    RecordingRunAtTimeService scheduler;
    // Declared last and so destroyed first, while its clock's time and the temporary folder still
    // exist.
    std::unique_ptr<NoteBook> book;
};
