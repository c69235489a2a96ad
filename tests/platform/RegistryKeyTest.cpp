// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QFile>

#include "ConfigFolder.h"
#include "Registry.h"
#include "RegistryHiveFile.h"
#include "RegistryKey.h"

namespace {

// The marker keeps a file that cannot be opened from comparing equal to an empty one.
QByteArray FileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Builds string data as the registry stores it: two bytes per code unit, low byte first, then a
// two-byte terminator. For a, line feed, b that is 61 00 0a 00 62 00 00 00. The loop ends at the
// first zero unit, so text with a NUL inside cannot be made this way.
QByteArray Utf16(const char16_t* text) {
    QByteArray data;
    for (; *text != 0; ++text) {
        data.append(static_cast<char>(*text & 0xff)).append(static_cast<char>(*text >> 8));
    }
    return data.append(2, '\0');
}

}  // namespace

TEST(RegistryKey, WritesTheHiveFileExactly) {
    ConfigFolder config;
    RegistryKey key;
    ASSERT_TRUE(
        key.OpenOrCreate(Registry::HKEY_CURRENT_USER, QStringLiteral("Software\\tolmar\\pennib")));
    // The length is passed because the data contains zeros; without it QByteArray would stop at
    // the first one.
    ASSERT_TRUE(
        key.SetValue(QStringLiteral("size"), Registry::REG_BINARY, QByteArray("\x02\0\0\0", 4)));
    ASSERT_TRUE(
        key.SetValue(QStringLiteral("count"), Registry::REG_DWORD, QByteArray("\x0a\0\0\0", 4)));
    ASSERT_TRUE(key.SetValue(QStringLiteral("savepath"), Registry::REG_SZ,
                             Utf16(u"/home/ann/Notes \"\u00e9t\u00e9\" C:\\x")));
    // The value without a name is written as @ and comes before the named ones.
    ASSERT_TRUE(key.SetValue(QString(), Registry::REG_SZ, Utf16(u"\"/usr/bin/padwick\"")));
    // Data that the quoted and dword forms cannot carry keeps its bytes and type.
    ASSERT_TRUE(key.SetValue(QStringLiteral("two lines"), Registry::REG_SZ, Utf16(u"a\nb")));
    // Three bytes are neither whole UTF-16 units nor terminated. The quoted form would change
    // them, so they are written as hex(1), which keeps the string type.
    ASSERT_TRUE(key.SetValue(QStringLiteral("no NUL"), Registry::REG_SZ, QByteArray("a\0b", 3)));
    ASSERT_TRUE(
        key.SetValue(QStringLiteral("short dword"), Registry::REG_DWORD, QByteArray("\x01\0", 2)));
    ASSERT_TRUE(key.SetValue(QStringLiteral("qword"), 11, QByteArray("\x01\x02", 2)));
    RegistryKey other;
    // A space sorts before a backslash, so comparing whole paths as plain text would put this key
    // between Software and Software\tolmar. The expected file has it after the whole Software
    // subtree.
    ASSERT_TRUE(other.OpenOrCreate(Registry::HKEY_CURRENT_USER, QStringLiteral("Software a")));
    ASSERT_TRUE(other.SetValue(QStringLiteral("empty"), Registry::REG_BINARY, QByteArray()));

    const QByteArray expected =
        "Padwick Registry Hive 1\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\tolmar]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\tolmar\\pennib]\n"
        "@=\"\\\"/usr/bin/padwick\\\"\"\n"
        "\"count\"=dword:0000000a\n"
        "\"no NUL\"=hex(1):61,00,62\n"
        "\"qword\"=hex(b):01,02\n"
        "\"savepath\"=\"/home/ann/Notes \\\"\xc3\xa9t\xc3\xa9\\\" C:\\\\x\"\n"
        "\"short dword\"=hex(4):01,00\n"
        "\"size\"=hex:02,00,00,00\n"
        "\"two lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software a]\n"
        "\"empty\"=hex:\n"
        "\n";
    const QString path = config.Path() + QStringLiteral("/padwick/HKEY_CURRENT_USER.reg");
    // The key is still open here, so the values must reach the file without waiting for Close.
    EXPECT_EQ(FileBytes(path), expected);
    // Reading the file back and writing it again gives the same bytes, so every
    // value kept its type and data.
    EXPECT_EQ(RegistryHiveFile(Registry::HKEY_CURRENT_USER).Read().Serialize(), expected);
}

TEST(RegistryKey, ReadsAtMostTheBytesAskedFor) {
    ConfigFolder config;
    RegistryKey key;
    ASSERT_TRUE(key.OpenOrCreate(Registry::HKEY_LOCAL_MACHINE, QStringLiteral("A\\B")));
    ASSERT_TRUE(key.SetValue(QStringLiteral("Four"), Registry::REG_DWORD,
                             QByteArray("\x01\x02\x03\x04", 4)));

    // A value is returned whole or not at all: with 4 bytes stored, a limit of 4 or 8 succeeds and
    // 3 fails instead of cutting the data short.
    const struct {
        const char* label;
        const char* name;
        int maxBytes;
        bool found;
    } rows[] = {
        {"exact size", "four", 4, true},
        {"larger buffer", "FOUR", 8, true},
        {"data longer than the buffer", "Four", 3, false},
        {"missing value", "five", 8, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A second key object, opened with the path in another case, has to see what the first one
        // stored.
        RegistryKey reader;
        ASSERT_TRUE(reader.OpenOrCreate(Registry::HKEY_LOCAL_MACHINE, QStringLiteral("a\\b")));
        // Both outputs start with values that no stored entry has, to show that a failed query
        // leaves them as they were.
        QByteArray data = "untouched";
        quint32 type = 99;
        EXPECT_EQ(reader.QueryValue(QString::fromUtf8(row.name), row.maxBytes, &data, &type),
                  row.found);
        EXPECT_EQ(data, row.found ? QByteArray("\x01\x02\x03\x04") : QByteArray("untouched"));
        EXPECT_EQ(type, row.found ? Registry::REG_DWORD : 99u);
    }

    int size = 0;
    EXPECT_TRUE(key.QueryValueSize(QStringLiteral("four"), &size));
    EXPECT_EQ(size, 4);
    EXPECT_FALSE(key.QueryValueSize(QStringLiteral("five"), &size));

    // The roots are separate files.
    EXPECT_TRUE(QFile::exists(config.Path() + QStringLiteral("/padwick/HKEY_LOCAL_MACHINE.reg")));
    EXPECT_FALSE(QFile::exists(config.Path() + QStringLiteral("/padwick/HKEY_CURRENT_USER.reg")));

    // A closed key refuses reads and writes by returning false.
    key.Close();
    QByteArray data;
    EXPECT_FALSE(key.QueryValue(QStringLiteral("four"), 4, &data));
    EXPECT_FALSE(key.SetValue(QStringLiteral("four"), Registry::REG_BINARY, QByteArray(4, '\0')));
}

TEST(RegistryKey, InvalidPathsAndNamesFail) {
    ConfigFolder config;
    RegistryKey key;
    EXPECT_FALSE(key.OpenOrCreate(Registry::HKEY_CURRENT_USER, QStringLiteral("a\\\\b")));
    // A failed open leaves the object closed but usable: the next line opens a valid path with it.
    EXPECT_FALSE(key.IsOpen());
    ASSERT_TRUE(key.OpenOrCreate(Registry::HKEY_CURRENT_USER, QStringLiteral("a")));
    // Each value takes one line in the file, so a name with a line break is refused.
    EXPECT_FALSE(key.SetValue(QStringLiteral("line\nbreak"), Registry::REG_BINARY, QByteArray()));
}
