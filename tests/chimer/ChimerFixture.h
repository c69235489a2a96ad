// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <ctime>
#include <memory>
#include <vector>

#include "AlarmWindow.h"
#include "Colour.h"
#include "ConfigFolder.h"
#include "IndexFile.h"
#include "NoteInfo.h"
#include "PageView.h"
#include "RecordingAlarmSound.h"
#include "RecordingDisplayWake.h"
#include "RecordingMessagePresenter.h"
#include "RecordingRunAtTimeService.h"
#include "Registry.h"
#include "RegistryKey.h"
#include "SettingsStore.h"

// A data folder and a settings folder of their own, recorders for every
// service the notifier uses, and a clock that stands at 2026-03-02 10:29:45
// local time until a test moves it.
class ChimerFixture : public ::testing::Test {
public:
    // 2026-03-02 hh:mm:ss local (day + `dayOffset`), as a calendar time.
    static std::time_t At(int hour, int minute, int second = 0, int dayOffset = 0) {
        std::tm local{};
        local.tm_year = 2026 - 1900;
        local.tm_mon = 2;
        local.tm_mday = 2 + dayOffset;
        local.tm_hour = hour;
        local.tm_min = minute;
        local.tm_sec = second;
        local.tm_isdst = -1;
        return std::mktime(&local);
    }

protected:
    static constexpr int W = 120;
    static constexpr int H = 90;
    // Room for the command bar above a page larger than the stored ones,
    // and as they are, wider than high (a page of the other shape is turned).
    static constexpr int WINDOW_W = W + 100;
    static constexpr int WINDOW_H = H + 100;
    // The pixel of each page that tells the notes apart; away from the
    // page-number box and the alarm picture.
    static constexpr int MARK_X = 60;
    static constexpr int MARK_Y = 45;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        folder = dir.path();
        SettingsStore().WriteSavePath(folder);
        now = At(10, 29, 45);
    }

    // A record in `state` with its alarm at 10:<alarmMinute> and, when given,
    // its snooze time at 10:<snoozeMinute>, on the test day.
    static NoteInfo Reminder(std::int8_t state, int alarmMinute, int snoozeMinute = -1) {
        NoteInfo record;
        record.SetState(state);
        record.SetAlarmDate(2026, 3, 2);
        record.SetAlarmTime(10, static_cast<unsigned>(alarmMinute));
        if (snoozeMinute >= 0) {
            record.SetSnoozeDate(2026, 3, 2);
            record.SetSnoozeTime(10, static_cast<unsigned>(snoozeMinute));
        }
        return record;
    }
    static NoteInfo Due() { return Reminder(ALARM, 29); }
    static NoteInfo Later(int minute) { return Reminder(ALARM, minute); }

    static QByteArray IndexBytes(const std::vector<NoteInfo>& records) {
        std::vector<const NoteInfo*> pointers;
        for (const NoteInfo& record : records) {
            pointers.push_back(&record);
        }
        return IndexFile::Serialize(static_cast<std::int32_t>(records.size()), pointers);
    }

    static COLORREF Mark(int note) { return MakeColour(10 * (note + 1), 200, 30); }

    // A page file of W × H pixels without ink but for note `note`'s mark.
    static QByteArray PageBytes(int note) {
        QByteArray bytes("b1.00", 6);
        auto put32 = [&bytes](std::int32_t value) {
            for (int i = 0; i < 4; ++i) {
                bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
            }
        };
        put32(H);
        put32(W);
        for (int row = H - 1; row >= 0; --row) {  // stored bottom-up
            for (int x = 0; x < W; ++x) {
                const COLORREF colour = (x == MARK_X && row == MARK_Y) ? Mark(note) : KeyColour;
                bytes.append(static_cast<char>(BlueOf(colour)));
                bytes.append(static_cast<char>(GreenOf(colour)));
                bytes.append(static_cast<char>(RedOf(colour)));
            }
        }
        return bytes;
    }

    // The index and one page file per record.
    void WriteNotes(const std::vector<NoteInfo>& records) {
        for (int i = 0; i < static_cast<int>(records.size()); ++i) {
            Put(QStringLiteral("/notefile%1.dat").arg(i), PageBytes(i));
        }
        WriteIndex(records);
    }
    void WriteIndex(const std::vector<NoteInfo>& records) {
        Put(QStringLiteral("/note.info"), IndexBytes(records));
    }

    void Put(const QString& name, const QByteArray& bytes) const {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    QByteArray Bytes(const QString& name) const {
        QFile file(folder + name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray StoredIndex() const { return Bytes(QStringLiteral("/note.info")); }
    std::vector<NoteInfo> StoredRecords() const {
        return IndexFile::Parse(StoredIndex(), 1000).records;
    }

    static void WriteRepeat(int repeat) {
        RegistryKey key;
        ASSERT_TRUE(key.OpenOrCreate(Registry::HKEY_CURRENT_USER,
                                     QString::fromLatin1(SettingsStore::KEY_PATH)));
        QByteArray data;
        for (int i = 0; i < 4; ++i) {
            data.append(static_cast<char>((static_cast<std::uint32_t>(repeat) >> (8 * i)) & 0xFF));
        }
        ASSERT_TRUE(key.SetValue(QStringLiteral("repeat"), Registry::REG_DWORD, data));
    }

    // Prepares a window the way the program does, with the test's clock, a
    // small area and no pause. The pages stored are W × H, smaller than the
    // window's page, so they are shown whole without a message.
    void Prepare(AlarmWindow& w) {
        w.SetWindowArea(QRect(0, 0, WINDOW_W, WINDOW_H));
        w.SetClock([this] { return now; });
        w.SetSettleDelay(0);
    }
    // A window over the data folder, set up.
    AlarmWindow& Open() {
        window = std::make_unique<AlarmWindow>();
        Prepare(*window);
        window->OnInitDialog();
        return *window;
    }

    // The mark pixel the window shows.
    COLORREF Shown() const { return window->GetPageView()->ShownPixel(MARK_X, MARK_Y); }

    static SYSTEMTIME Minute(int hour, int minute, int dayOffset = 0) {
        SYSTEMTIME time;
        time.year = 2026;
        time.month = 3;
        time.day = static_cast<std::uint16_t>(2 + dayOffset);
        time.hour = static_cast<std::uint16_t>(hour);
        time.minute = static_cast<std::uint16_t>(minute);
        return time;
    }
    static bool SameTime(const SYSTEMTIME& a, const SYSTEMTIME& b) {
        return a.year == b.year && a.month == b.month && a.dayOfWeek == b.dayOfWeek &&
               a.day == b.day && a.hour == b.hour && a.minute == b.minute && a.second == b.second &&
               a.milliseconds == b.milliseconds;
    }
    // The registration the system holds, the last one made, for this
    // program's own file.
    void ExpectRegistered(const SYSTEMTIME& time) const {
        ASSERT_FALSE(scheduler.registrations.empty());
        EXPECT_EQ(scheduler.registrations.back().program, QCoreApplication::applicationFilePath());
        const SYSTEMTIME got = scheduler.registrations.back().time;
        EXPECT_TRUE(SameTime(got, time)) << got.year << "-" << got.month << "-" << got.day << " "
                                         << got.hour << ":" << got.minute << ":" << got.second;
    }

    ConfigFolder config;
    QTemporaryDir dir;
    QString folder;
    std::time_t now = 0;
    RecordingMessagePresenter messages;
    RecordingRunAtTimeService scheduler;
    RecordingAlarmSound sound;
    RecordingDisplayWake wake;
    std::unique_ptr<AlarmWindow> window;
};
