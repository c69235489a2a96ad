// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QVariant>
#include <functional>

#include "ConfigFolder.h"
#include "Registry.h"
#include "RegistryHiveFile.h"
#include "RegistryKey.h"
#include "SettingsStore.h"

namespace {

// Checks the settings store from both sides of the hive file. Int32 and Utf16 build raw bytes that
// Store puts in through RegistryKey for SettingsStore to read, and Stored parses the file again to
// show what a SettingsStore write left there. Every test makes its ConfigFolder before it touches
// a key, a hive or a lock. The later tests put damaged files, a pipe, stale locks and leftover
// temporaries in the way, and two of them start this same test program again as a second process,
// with arguments that its main handles.
const QString KEY = QStringLiteral("Software\\tolmar\\pennib");

// Lays the number out in little-endian order and pads or cuts it to `size` bytes, so a row can
// store a value of the wrong length. Int32(258) gives 02 01 00 00, Int32(2, 8) gives 02 and seven
// zero bytes, and Int32(2, 1) gives just 02.
QByteArray Int32(qint32 value, int size = 4) {
    QByteArray data(size, '\0');
    // Both bounds matter: past i = 3 the shift would reach 32 bits, which is undefined for a
    // quint32, and past `size` the write would leave the array.
    for (int i = 0; i < 4 && i < size; ++i) {
        data[i] = static_cast<char>((static_cast<quint32>(value) >> (8 * i)) & 0xff);
    }
    return data;
}

// Gives two bytes for each UTF-16 unit, low byte first, then a two-byte terminator: "/n" becomes
// 2f 00 6e 00 00 00. A character outside the basic plane is already two QChars, so it needs no
// special case.
QByteArray Utf16(const QString& text) {
    QByteArray data;
    for (QChar c : text) {
        data.append(static_cast<char>(c.unicode() & 0xff))
            .append(static_cast<char>(c.unicode() >> 8));
    }
    return data.append(2, '\0');
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this function, and
// the calling test goes on.
void Store(const QString& name, quint32 type, const QByteArray& data) {
    RegistryKey key;
    ASSERT_TRUE(key.OpenOrCreate(Registry::HKEY_CURRENT_USER, KEY));
    ASSERT_TRUE(key.SetValue(name, type, data));
}

// The stored value as "<type>:<hex bytes>", or "missing".
QString Stored(Registry::Root root, const QString& path, const QString& name) {
    // Reads the file itself, not a SettingsStore, so the result shows what has reached the disk. A
    // value stored with no bytes gives "3:", which stays distinct from "missing".
    const RegistryHive hive = RegistryHiveFile(root).Read();
    const RegistryHive::Value* value = hive.FindValue(path, name);
    return value == nullptr
               ? QStringLiteral("missing")
               : QString::number(value->type) + u':' + QString::fromLatin1(value->data.toHex());
}

// The table in ReadsFollowTheValueTable calls this before its loop makes a ConfigFolder, so the
// comparison holds only while ConfigFolder leaves the documents location as it was.
QString DefaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
           QStringLiteral("/Scriva Doc");
}

QString HivePath() {
    return RegistryHiveFile(Registry::HKEY_CURRENT_USER).FilePath();
}

}  // namespace

// Each row plants at most one raw value and reads it back through one reader, so a new rule for a
// value needs only new rows.
TEST(SettingsStore, ReadsFollowTheValueTable) {
    using Read = std::function<QVariant(const SettingsStore&)>;
    // The wrappers turn readers of numbers and of text into one function type, so a single table
    // and a single comparison serve them all.
    const Read size = [](const SettingsStore& s) { return s.ReadSize(); };
    const Read ink = [](const SettingsStore& s) { return s.ReadInk(); };
    const Read note = [](const SettingsStore& s) { return s.ReadNote(); };
    const Read opacity = [](const SettingsStore& s) { return s.ReadOpacity(); };
    const Read currtool = [](const SettingsStore& s) { return s.ReadCurrTool(); };
    const Read recentpg = [](const SettingsStore& s) { return s.ReadRecentPage(); };
    const Read pgnopos = [](const SettingsStore& s) { return s.ReadPageNumberPos(); };
    const Read repeat = [](const SettingsStore& s) { return s.ReadRepeat(); };
    const Read savepath = [](const SettingsStore& s) { return s.ReadSavePath(); };

    // Only a marker for the loop, which then skips Store. It must differ from each registry type
    // used in the rows.
    const quint32 NONE = 0xffffffff;  // the value is not stored at all
    const quint32 BIN = Registry::REG_BINARY;
    const quint32 DWORD = Registry::REG_DWORD;
    const quint32 SZ = Registry::REG_SZ;
    const struct {
        const char* label;
        // Must be the value that `read` looks up. With a mismatch the reader would find nothing,
        // and a row that expects the default would pass without testing its data.
        const char* name;
        quint32 type;
        // Data of a wrong length still starts with a usable number. Int32(5, 8) begins with 05 00
        // 00 00, and 5 is a valid ink, so getting 9 shows that the length is checked and the first
        // four bytes are not simply taken.
        QByteArray data;
        Read read;
        QVariant expected;
    } rows[] = {
        // Never written.
        {"size missing", "size", NONE, {}, size, -1},
        {"ink missing", "ink", NONE, {}, ink, 9},
        {"note missing", "note", NONE, {}, note, 3},
        {"opacity missing", "opacity", NONE, {}, opacity, 80},
        {"currtool missing", "currtool", NONE, {}, currtool, SettingsStore::TOOL_PEN},
        {"recentpg missing", "recentpg", NONE, {}, recentpg, 0},
        {"pgnopos missing", "pgnopos", NONE, {}, pgnopos, SettingsStore::PAGENO_TOP_LEFT},
        {"repeat missing", "repeat", NONE, {}, repeat, 150},
        {"savepath missing", "savepath", NONE, {}, savepath, DefaultFolder()},
        // In range, at the edges.
        {"size 3", "size", BIN, Int32(3), size, 3},
        {"ink 1", "ink", BIN, Int32(1), ink, 1},
        {"ink 9", "ink", BIN, Int32(9), ink, 9},
        {"note 1", "note", BIN, Int32(1), note, 1},
        {"note 4", "note", BIN, Int32(4), note, 4},
        {"opacity 0", "opacity", BIN, Int32(0), opacity, 0},
        {"opacity 100", "opacity", BIN, Int32(100), opacity, 100},
        {"currtool 1", "currtool", BIN, Int32(1), currtool, SettingsStore::TOOL_HAND},
        {"currtool 3", "currtool", BIN, Int32(3), currtool, SettingsStore::TOOL_ERASER},
        {"recentpg 12", "recentpg", BIN, Int32(12), recentpg, 12},
        {"pgnopos 4", "pgnopos", BIN, Int32(4), pgnopos, SettingsStore::PAGENO_BOTTOM_RIGHT},
        {"repeat 0", "repeat", BIN, Int32(0), repeat, 0},
        {"repeat 500", "repeat", BIN, Int32(500), repeat, 500},
        {"savepath", "savepath", SZ, Utf16(QStringLiteral("/media/card/Notes")), savepath,
         QStringLiteral("/media/card/Notes")},
        // Out of range: the readers with a rule give their defaults.
        {"size 17 unchecked", "size", BIN, Int32(17), size, 17},
        {"size -7 unchecked", "size", BIN, Int32(-7), size, -7},
        {"ink 0", "ink", BIN, Int32(0), ink, 9},
        {"ink 10", "ink", BIN, Int32(10), ink, 9},
        {"note 0", "note", BIN, Int32(0), note, 3},
        {"note 5", "note", BIN, Int32(5), note, 3},
        {"opacity -1", "opacity", BIN, Int32(-1), opacity, 80},
        {"opacity 101", "opacity", BIN, Int32(101), opacity, 80},
        {"currtool 0", "currtool", BIN, Int32(0), currtool, SettingsStore::TOOL_PEN},
        {"currtool 4", "currtool", BIN, Int32(4), currtool, SettingsStore::TOOL_PEN},
        {"recentpg -3 unchecked", "recentpg", BIN, Int32(-3), recentpg, -3},
        {"pgnopos 0", "pgnopos", BIN, Int32(0), pgnopos, SettingsStore::PAGENO_TOP_LEFT},
        {"pgnopos 5", "pgnopos", BIN, Int32(5), pgnopos, SettingsStore::PAGENO_TOP_LEFT},
        {"repeat -5", "repeat", BIN, Int32(-5), repeat, 150},
        // The type is not checked: a 4-byte double word reads the same.
        {"ink as dword", "ink", DWORD, Int32(5), ink, 5},
        {"opacity 0 as dword", "opacity", DWORD, Int32(0), opacity, 0},
        {"recentpg as dword", "recentpg", DWORD, Int32(70000), recentpg, 70000},
        // Longer than 4 bytes: not readable, so missing.
        {"size 8 bytes", "size", BIN, Int32(2, 8), size, -1},
        {"ink 8 bytes", "ink", BIN, Int32(5, 8), ink, 9},
        {"opacity 8 bytes", "opacity", BIN, Int32(50, 8), opacity, 80},
        {"recentpg 5 bytes", "recentpg", BIN, Int32(4, 5), recentpg, 0},
        // Shorter than 4 bytes: no integer of the store, so missing too.
        {"size 2 bytes", "size", BIN, Int32(2, 2), size, -1},
        {"note 1 byte", "note", BIN, Int32(2, 1), note, 3},
        // The save path: an empty string, and text up to the first NUL.
        {"savepath empty", "savepath", SZ, Utf16(QString()), savepath, DefaultFolder()},
        {"savepath with NUL inside", "savepath", SZ,
         Utf16(QStringLiteral("/a")) + Utf16(QStringLiteral("b")), savepath, QStringLiteral("/a")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A new folder for each row keeps the value of one row from answering the next, above all
        // in rows that expect a default.
        ConfigFolder config;
        if (row.type != NONE) {
            Store(QString::fromLatin1(row.name), row.type, row.data);
        }
        EXPECT_EQ(row.read(SettingsStore()), row.expected);
    }
}

TEST(SettingsStore, WritesStoreFourByteBinaryIntegersAndTerminatedStrings) {
    using Write = std::function<void(SettingsStore&)>;
    const struct {
        const char* name;
        Write write;
        // In the form Stored returns, type then bytes. WriteSize(-2) gives 3:feffffff, as -2 is
        // fffffffe in two's complement and the low byte comes first.
        QString stored;
    } rows[] = {
        // Writers store any number; only readers apply ranges.
        {"size", [](SettingsStore& s) { s.WriteSize(-2); }, QStringLiteral("3:feffffff")},
        {"ink", [](SettingsStore& s) { s.WriteInk(7); }, QStringLiteral("3:07000000")},
        {"note", [](SettingsStore& s) { s.WriteNote(12); }, QStringLiteral("3:0c000000")},
        {"opacity", [](SettingsStore& s) { s.WriteOpacity(0); }, QStringLiteral("3:00000000")},
        {"currtool", [](SettingsStore& s) { s.WriteCurrTool(3); }, QStringLiteral("3:03000000")},
        {"recentpg", [](SettingsStore& s) { s.WriteRecentPage(258); },
         QStringLiteral("3:02010000")},
        {"pgnopos", [](SettingsStore& s) { s.WritePageNumberPos(4); },
         QStringLiteral("3:04000000")},
        {"savepath", [](SettingsStore& s) { s.WriteSavePath(QStringLiteral("/n")); },
         QStringLiteral("1:2f006e000000")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ConfigFolder config;
        SettingsStore store;
        row.write(store);
        // The store is still alive here, so a write has to be in the file by the time the setter
        // returns, not when the object goes away.
        EXPECT_EQ(Stored(Registry::HKEY_CURRENT_USER, KEY, QString::fromLatin1(row.name)),
                  row.stored);
    }
}

// The bytes are the same before and after, so only the type can differ. A writer that skipped
// unchanged data would leave type 4 in place of 3.
TEST(SettingsStore, WritingSizeOverADwordLeavesBinary) {
    ConfigFolder config;
    Store(QStringLiteral("size"), Registry::REG_DWORD, Int32(3));
    SettingsStore().WriteSize(3);
    EXPECT_EQ(Stored(Registry::HKEY_CURRENT_USER, KEY, QStringLiteral("size")),
              QStringLiteral("3:03000000"));
    EXPECT_EQ(SettingsStore().ReadSize(), 3);
}

TEST(SettingsStore, FirstReadCreatesTheKey) {
    ConfigFolder config;
    EXPECT_EQ(SettingsStore().ReadInk(), 9);
    const RegistryHive hive = RegistryHiveFile(Registry::HKEY_CURRENT_USER).Read();
    EXPECT_TRUE(hive.HasKey(KEY));
    // The read creates the key but does not write the default 9 back as a value.
    EXPECT_EQ(hive.FindValue(KEY, QStringLiteral("ink")), nullptr);
}

TEST(SettingsStore, AssignHardwareKeyNamesTheRunningProgram) {
    ConfigFolder config;
    // The number selects the key: 3 ends up under 40C3. The command stored there is the program's
    // path in double quotes.
    SettingsStore().AssignHardwareKey(3);
    const QString expected =
        QString::number(Registry::REG_SZ) + u':' +
        QString::fromLatin1(Utf16(u'"' + QCoreApplication::applicationFilePath() + u'"').toHex());
    EXPECT_EQ(Stored(Registry::HKEY_LOCAL_MACHINE,
                     QStringLiteral("SOFTWARE\\Microsoft\\Shell\\Keys\\40C3"), QString()),
              expected);
    // The assignment goes to the local machine hive alone. Neither it nor constructing a
    // SettingsStore creates the current user's hive, while a first read does.
    EXPECT_FALSE(QFile::exists(HivePath()));
}

TEST(SettingsStore, DamagedHiveReadsDefaultsAndIsKeptAside) {
    ConfigFolder config;
    SettingsStore store;
    // Also creates the folder and the hive that the loop overwrites. Since the same store object
    // later reads 9 and not this 4, its reads must go back to the file.
    store.WriteInk(4);
    const QByteArray damaged[] = {
        "Padwick Registry Hive 1\n[HKEY_CURRENT_USER\\Software\n\"ink\"=hex:05",
        "\x00\x01\x02 not a hive"};
    for (const QByteArray& text : damaged) {
        QFile file(HivePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        // Closing flushes the bytes, so the reads below see the whole damaged text.
        file.close();
        EXPECT_EQ(store.ReadInk(), 9);
        EXPECT_EQ(store.ReadOpacity(), 80);
        EXPECT_EQ(store.ReadSavePath(), DefaultFolder());
    }
    // Each damaged file was renamed aside, none overwritten by the next.
    const QDir folder(RegistryHiveFile::FolderPath());
    const QStringList aside = folder.entryList({QStringLiteral("HKEY_CURRENT_USER.reg.damaged-*")},
                                               QDir::Files, QDir::Name);
    // Six reads over two damaged files leave exactly two copies, so the later reads of a round set
    // nothing more aside.
    ASSERT_EQ(aside.size(), 2);
    QStringList contents;
    for (const QString& name : aside) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        contents += QString::fromLatin1(file.readAll().toHex());
    }
    // The names do not say which text a file holds, so both lists are sorted and the order of
    // renaming does not matter.
    contents.sort();
    QStringList expected = {QString::fromLatin1(damaged[0].toHex()),
                            QString::fromLatin1(damaged[1].toHex())};
    expected.sort();
    EXPECT_EQ(contents, expected);

    store.WriteInk(6);
    EXPECT_EQ(store.ReadInk(), 6);
}

// A named pipe in the hive's place would hold a blocking open for ever:
// the defaults are read, no write replaces it, and nothing waits.
TEST(SettingsStore, APipeInPlaceOfTheHiveReadsDefaultsWithoutWaiting) {
    ConfigFolder config;
    // No write has made the folder yet, and mkfifo does not create parent folders.
    ASSERT_TRUE(QDir().mkpath(RegistryHiveFile::FolderPath()));
    ASSERT_EQ(::mkfifo(QFile::encodeName(HivePath()).constData(), 0600), 0);
    SettingsStore store;
    EXPECT_EQ(store.ReadInk(), 9);
    EXPECT_EQ(store.ReadSavePath(), DefaultFolder());
    store.WriteInk(4);
    // Still the default and not 4: the write is dropped without an error reaching the caller.
    EXPECT_EQ(store.ReadInk(), 9);
    struct stat status {};
    // stat looks at the path without opening it, so this check cannot block on the pipe.
    ASSERT_EQ(::stat(QFile::encodeName(HivePath()).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST(SettingsStore, TwoProgramsWritingAtOnceLoseNothing) {
    ConfigFolder config;
    constexpr int ROUNDS = 40;
    // Both children poll for this file before their first write. It is created only after both
    // have started, so that their writes overlap.
    const QString go = config.Path() + QStringLiteral("/go");
    // Each writer reads its own value back after every write: a writer that
    // replaced the hive without the other's latest value shows up there.
    QProcess notes;
    QProcess positions;
    for (auto [process, name] : {std::pair{&notes, "note"}, std::pair{&positions, "pgnopos"}}) {
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        // The hive's folder is not among the arguments, so the children must find it through what
        // they inherit from this process. The ConfigFolder therefore has to exist before they
        // start.
        process->start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--write-setting"), QString::fromLatin1(name),
                        QString::number(ROUNDS), go});
        ASSERT_TRUE(process->waitForStarted());
    }
    // Opening for writing creates the file, and the temporary QFile closes it at the end of the
    // statement.
    ASSERT_TRUE(QFile(go).open(QIODevice::WriteOnly));
    for (QProcess* process : {&notes, &positions}) {
        ASSERT_TRUE(process->waitForFinished(60000));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        // The exit code is the number of lost values, capped at 100 by the child so that a large
        // count cannot wrap round to 0.
        EXPECT_EQ(process->exitCode(), 0) << "values lost";
    }
    // The last round is 39, so both values end at 1 + 39 % 4 = 4. This catches a loss after a
    // writer's own last read, when the other program was still writing.
    EXPECT_EQ(SettingsStore().ReadNote(), 1 + (ROUNDS - 1) % 4);
    EXPECT_EQ(SettingsStore().ReadPageNumberPos(), 1 + (ROUNDS - 1) % 4);
}

// A lock left behind by a program that was killed, whatever the lock file
// holds, neither delays nor drops the next write.
TEST(SettingsStore, LockLeftByAKilledProgramIsNoLock) {
    enum Leftover { EMPTY_FILE, GARBAGE_FILE, KILLED_HOLDER };
    const std::pair<Leftover, const char*> cases[] = {
        {EMPTY_FILE, "empty lock file"},
        {GARBAGE_FILE, "lock file of garbage"},
        {KILLED_HOLDER, "holder killed while holding the lock"},
    };
    int value = 1;
    for (const auto& [leftover, name] : cases) {
        ConfigFolder config;
        ASSERT_TRUE(QDir().mkpath(RegistryHiveFile::FolderPath())) << name;
        // The lock's name is the hive's path with ".lock" added; a different name here would leave
        // the writer nothing to trip over.
        const QString lockPath = HivePath() + QStringLiteral(".lock");
        if (leftover == KILLED_HOLDER) {
            QProcess holder;
            holder.start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--hold-lock"), lockPath});
            // The child prints "held" after its FileLock is constructed. Killing it before that
            // line arrives could end it before it had touched the lock.
            ASSERT_TRUE(holder.waitForReadyRead(10000)) << name;
            ASSERT_EQ(holder.readLine().trimmed(), QByteArray("held")) << name;
            // On Unix this sends SIGKILL, so no destructor runs in the child and nothing there
            // tidies up the lock.
            holder.kill();
            ASSERT_TRUE(holder.waitForFinished(10000)) << name;
        } else {
            QFile lock(lockPath);
            ASSERT_TRUE(lock.open(QIODevice::WriteOnly)) << name;
            lock.write(leftover == EMPTY_FILE ? QByteArray() : QByteArray("\xff\x00 12x", 5));
        }
        // Stays within 1 to 4, the range ReadNote accepts: the cases write 2, 3 and 4.
        value = value % 4 + 1;
        SettingsStore().WriteNote(value);
        EXPECT_EQ(Stored(Registry::HKEY_CURRENT_USER, KEY, QStringLiteral("note")),
                  QStringLiteral("3:") + QString::fromLatin1(Int32(value).toHex()))
            << name;
    }
}

// A writer killed between writing its temporary and renaming it over the
// hive leaves "<hive>.XXXXXX"; the next writer removes it, and nothing else.
TEST(SettingsStore, NextWriteRemovesTemporariesOfAKilledWriter) {
    ConfigFolder config;
    ASSERT_TRUE(QDir().mkpath(RegistryHiveFile::FolderPath()));
    const QString hive = HivePath();
    // The flag says whether the next write must remove the file. Only the hive's own name, a dot
    // and exactly six letters or digits qualify: Ab12Cd goes, while Ab12Cd7 is too long and Ab-2Cd
    // has a hyphen. The lock, the copies set aside and the other hive's temporaries must stay.
    const std::pair<QString, bool> files[] = {
        {hive + QStringLiteral(".Ab12Cd"), true},
        {hive + QStringLiteral(".zzzzzz"), true},
        {hive + QStringLiteral(".lock"), false},
        {hive + QStringLiteral(".damaged-20261216-101500-000"), false},
        {hive + QStringLiteral(".Ab12Cd7"), false},
        {hive + QStringLiteral(".Ab-2Cd"), false},
        // Another file whose name differs only in case is not the hive's.
        {hive.left(hive.lastIndexOf(QLatin1Char('/')) + 1) +
             hive.mid(hive.lastIndexOf(QLatin1Char('/')) + 1).toUpper() + QStringLiteral(".Ab12Cd"),
         false},
        {RegistryHiveFile(Registry::HKEY_LOCAL_MACHINE).FilePath() + QStringLiteral(".Ab12Cd"),
         false},
    };
    for (const auto& [path, removed] : files) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
        file.write("leftover");
    }
    // One write to the current user's hive has to do all the removing, with every leftover already
    // in place.
    SettingsStore().WriteNote(2);
    for (const auto& [path, removed] : files) {
        EXPECT_EQ(QFile::exists(path), !removed) << qPrintable(path);
    }
    EXPECT_EQ(SettingsStore().ReadNote(), 2);
}
