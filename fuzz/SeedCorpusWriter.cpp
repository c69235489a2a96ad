// SPDX-License-Identifier: GPL-3.0-or-later
// Makes the seed inputs of the fuzz targets with the program's own writers:
//   seed_corpus_writer write <corpus folder>   writes them
//   seed_corpus_writer check <corpus folder>   tells whether the stored seeds
//                                              are still what the writers make
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "IndexFile.h"
#include "OffscreenSurface.h"
#include "PageFile.h"
#include "Registry.h"
#include "RegistryHive.h"
#include "StoreFiles.h"

namespace {

using Seeds = std::map<QString, QByteArray>;  // by "<target>/<name>"

NoteInfo Record(AlarmState state, unsigned year, unsigned month, unsigned day, unsigned hour,
                unsigned minute, unsigned snoozeMinute) {
    NoteInfo record;
    record.SetState(state);
    record.SetAlarmDate(year, month, day);
    record.SetAlarmTime(hour, minute);
    record.SetSnoozeDate(state == SNOOZE ? year : 0, state == SNOOZE ? month : 0,
                         state == SNOOZE ? day : 0);
    record.SetSnoozeTime(state == SNOOZE ? hour : 0, state == SNOOZE ? snoozeMinute : 0);
    return record;
}

void AddIndexSeeds(Seeds& seeds) {
    const NoteInfo blank;
    const NoteInfo alarm = Record(ALARM, 2026, 12, 24, 18, 30, 0);
    const NoteInfo snooze = Record(SNOOZE, 2027, 1, 2, 7, 5, 15);
    const NoteInfo dismissed = Record(DISMISS, 2026, 2, 28, 23, 59, 0);
    seeds[QStringLiteral("index_file/seed-count-only")] = IndexFile::Serialize(0, {});
    seeds[QStringLiteral("index_file/seed-one-note")] = IndexFile::Serialize(1, {&blank});
    seeds[QStringLiteral("index_file/seed-reminders")] =
        IndexFile::Serialize(4, {&alarm, &snooze, &dismissed, &blank});
}

// A page file `fileWidth` × `fileHeight` of ink strokes, key colour between
// them and the 16-bit devices' reduced key colour in one corner, behind the
// two bytes that give the fuzz target its page.
QByteArray PageSeed(const QTemporaryDir& folder, int fileWidth, int fileHeight, int pageWidth,
                    int pageHeight, int optionBits) {
    OffscreenSurface surface;
    DrawingContext* ink = surface.Create(fileWidth, fileHeight, nullptr);
    ink->FillRect(0, 0, fileWidth, fileHeight, KeyColour);
    for (int x = 0; x < fileWidth; ++x) {
        ink->SetPixel(x, x % fileHeight, MakeColour(0, 0, 0));
        ink->SetPixel(x, fileHeight - 1 - x % fileHeight, MakeColour(x * 20, 0x80, 0xFF));
    }
    ink->SetPixel(0, 0, MakeColour(0xF8, 0x00, 0xF8));
    BitmapInfo info;
    surface.Describe(info);
    const QString path = folder.filePath(QStringLiteral("page.dat"));
    PageFile::Write(path, *ink, info, fileHeight, fileWidth);
    QByteArray seed;
    seed.append(static_cast<char>((pageWidth - 1) | optionBits));
    seed.append(static_cast<char>(pageHeight - 1));
    return seed + StoreFiles::ReadAll(path, 1 << 20);
}

void AddPageSeeds(Seeds& seeds) {
    QTemporaryDir folder;
    constexpr int BLANK_UNCOVERED = 0x40;
    constexpr int REPORT_CROPPING = 0x80;
    seeds[QStringLiteral("page_file/seed-same-size")] = PageSeed(folder, 6, 8, 6, 8, 0);
    seeds[QStringLiteral("page_file/seed-odd-width")] = PageSeed(folder, 5, 7, 5, 7, 0);
    seeds[QStringLiteral("page_file/seed-landscape-on-portrait")] =
        PageSeed(folder, 8, 6, 6, 8, REPORT_CROPPING);
    seeds[QStringLiteral("page_file/seed-cropped")] =
        PageSeed(folder, 10, 12, 6, 8, REPORT_CROPPING);
    seeds[QStringLiteral("page_file/seed-smaller-blank-uncovered")] =
        PageSeed(folder, 4, 4, 6, 8, BLANK_UNCOVERED);
}

QByteArray Utf16(const QString& text) {
    QByteArray data;
    for (QChar c : text + QChar(0)) {
        data.append(static_cast<char>(c.unicode() & 0xFF));
        data.append(static_cast<char>(c.unicode() >> 8));
    }
    return data;
}

QByteArray Dword(quint32 value) {
    return QByteArray(reinterpret_cast<const char*>(&value), 4);
}

void AddHiveSeeds(Seeds& seeds) {
    const QString root = Registry::RootName(Registry::HKEY_CURRENT_USER);
    const QString key = QStringLiteral("Software\\tolmar\\pennib");
    RegistryHive settings(root);
    settings.SetValue(key, QStringLiteral("size"), Registry::REG_DWORD, Dword(3));
    settings.SetValue(key, QStringLiteral("ink"), Registry::REG_BINARY,
                      QByteArray::fromHex("09000000"));
    settings.SetValue(key, QStringLiteral("opacity"), Registry::REG_DWORD, Dword(0xC8));
    settings.SetValue(key, QStringLiteral("savepath"), Registry::REG_SZ,
                      Utf16(QStringLiteral("/home/ann/Documents/Scriva Doc")));
    seeds[QStringLiteral("registry_hive/seed-settings")] = settings.Serialize();

    RegistryHive odd(root);
    odd.CreateKey(QStringLiteral("Software\\Empty Key"));
    odd.SetValue(QStringLiteral("Software\\Ünïcode"), QString(), Registry::REG_SZ,
                 Utf16(QStringLiteral("quote \" and \\ back")));
    odd.SetValue(QStringLiteral("software\\a b"), QStringLiteral("multi"), 7,
                 Utf16(QStringLiteral("one")) + Utf16(QStringLiteral("two")) + QByteArray(2, 0));
    odd.SetValue(QStringLiteral("Software\\a\\b"), QStringLiteral("none"), Registry::REG_NONE,
                 QByteArray());
    odd.SetValue(QStringLiteral("Software\\a\\b"), QStringLiteral("short dword"),
                 Registry::REG_DWORD, QByteArray("\x01\x02", 2));
    odd.SetValue(QStringLiteral("Software\\a\\b"), QStringLiteral("string with tab"),
                 Registry::REG_SZ, Utf16(QStringLiteral("a\tb")));
    seeds[QStringLiteral("registry_hive/seed-types-and-names")] = odd.Serialize();
}

// Interleavings of the two programs, three bytes a step (see the merge
// target): 0 the note program reads, 1 sets note a to value b, 2 deletes
// note a, 3 moves note a to b, 4 adds a note, 5 writes; 6 the notifier
// reads, 7 sets note a to value b, 8 writes. Values: 1 due, 2 snoozed,
// 3 dismissed, all at one minute.
void AddMergeSeeds(Seeds& seeds) {
    auto steps = [](std::initializer_list<int> bytes) {
        QByteArray out;
        for (int b : bytes) {
            out.append(static_cast<char>(b));
        }
        return out;
    };
    // A dismissal of a deleted note while another got its very reminder.
    seeds[QStringLiteral("index_merge/seed-dismissal-of-a-deleted-note")] =
        steps({6, 0, 0, 1, 1, 1, 2, 0, 0, 5, 0, 0, 7, 0, 3, 8, 0, 0});
    // Two snoozes of notes due at the same minute through a move and a delete.
    seeds[QStringLiteral("index_merge/seed-same-minute-snoozes")] =
        steps({6, 0, 0, 3, 2, 0, 2, 1, 0, 5, 0, 0, 7, 1, 2, 7, 2, 2, 8, 0, 0, 5, 0, 0});
    // The notifier writes first, then the note program with a new note.
    seeds[QStringLiteral("index_merge/seed-notifier-first")] =
        steps({7, 0, 3, 8, 0, 0, 4, 1, 0, 1, 1, 2, 5, 0, 0, 6, 0, 0, 7, 3, 2, 8, 0, 0});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "check") != 0)) {
        std::fprintf(stderr, "usage: %s write|check <corpus folder>\n", argv[0]);
        return 2;
    }
    const bool write = std::strcmp(argv[1], "write") == 0;
    const QDir corpus(QFile::decodeName(argv[2]));
    Seeds seeds;
    AddIndexSeeds(seeds);
    AddPageSeeds(seeds);
    AddHiveSeeds(seeds);
    AddMergeSeeds(seeds);
    int differ = 0;
    for (const auto& [name, bytes] : seeds) {
        QFile file(corpus.filePath(name));
        if (write) {
            QDir().mkpath(QFileInfo(file).path());
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                file.write(bytes) != bytes.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
        } else if (!file.open(QIODevice::ReadOnly) || file.readAll() != bytes) {
            std::fprintf(stderr, "%s is not what the writers make now\n",
                         qPrintable(file.fileName()));
            ++differ;
        }
    }
    std::printf("%zu seeds %s\n", seeds.size(), write ? "written" : "checked");
    return differ == 0 ? 0 : 1;
}
