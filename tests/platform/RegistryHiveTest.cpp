// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "Registry.h"
#include "RegistryHive.h"

namespace {

// Each hive in this file is built on this root. Sections under another root are refused, as the
// "other root" row below shows.
const QString ROOT = QStringLiteral("HKEY_CURRENT_USER");

// Takes ints so that bytes can be listed as plain numbers; the cast narrows each one to a single
// byte. Appending one at a time keeps zero bytes, which a C string would end at: Bytes({5, 0, 0,
// 0}) is four bytes long.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values) {
        bytes.append(static_cast<char>(value));
    }
    return bytes;
}

}  // namespace

TEST(RegistryHiveParse, AcceptsHandEditedText) {
    // CRLF line ends, a byte-order mark, comments, spaces around lines, a key
    // without its parents, upper-case hex digits and a root in another case.
    const QByteArray text =
        "\xef\xbb\xbfPadwick Registry Hive 1\r\n"
        "; edited by hand\r\n"
        "\r\n"
        "  [hkey_current_user\\Software\\tolmar\\pennib]  \r\n"
        "\"ink\"=hex:0A,00,00,00\r\n"
        "\"ink\"=hex:05,00,00,00\r\n"
        "\"count\"=dword:0000001F\r\n"
        "\"\"=\"C:\\\\x \\\"y\\\"\"\r\n"
        "\"empty\"=hex:\r\n"
        "\"q\"=hex(b):01,02\r\n";
    RegistryHive hive(ROOT);
    ASSERT_TRUE(hive.Parse(text));

    // The text names only the deepest key, so these two hold only if Parse also creates its
    // parents and lookups ignore case.
    EXPECT_TRUE(hive.HasKey(QStringLiteral("software")));
    EXPECT_TRUE(hive.HasKey(QStringLiteral("SOFTWARE\\TOLMAR")));
    const QString key = QStringLiteral("Software\\tolmar\\pennib");
    struct Expected {
        const char* name;
        quint32 type;
        QByteArray data;
    };
    // The data is in stored form, low byte first, so dword:0000001F becomes 1f 00 00 00. The
    // string C:\x "y" has 8 characters, which makes 16 bytes of UTF-16 and 2 for the terminator:
    // the 18 given, since the literal holds zeros. The type in hex(b) is itself hexadecimal, hence
    // 11.
    const Expected expected[] = {
        {"INK", Registry::REG_BINARY, Bytes({5, 0, 0, 0})},  // the later line wins
        {"count", Registry::REG_DWORD, Bytes({0x1f, 0, 0, 0})},
        {"", Registry::REG_SZ, QByteArray("C\0:\0\\\0x\0 \0\"\0y\0\"\0\0\0", 18)},
        {"empty", Registry::REG_BINARY, QByteArray()},
        {"q", 11, Bytes({1, 2})},
    };
    for (const Expected& row : expected) {
        SCOPED_TRACE(row.name);
        const RegistryHive::Value* value = hive.FindValue(key, QString::fromUtf8(row.name));
        // Stops the test here on a missing value, before the pointer is dereferenced.
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->type, row.type);
        EXPECT_EQ(value->data, row.data);
    }
}

TEST(RegistryHiveParse, RejectsMalformedTextWhole) {
    const QByteArray header = "Padwick Registry Hive 1\n";
    // A complete, well-formed start with key k in it. The rows that append to it differ from valid
    // text by their last line alone, so finding k afterwards would mean that Parse kept what came
    // before the error.
    const QByteArray section = header + "[HKEY_CURRENT_USER\\k]\n\"good\"=hex:01\n";
    // A dword takes exactly eight hex digits, so both one and nine fail. The type 123456789 is
    // read as hexadecimal and needs 33 bits, one more than a type has.
    const struct {
        const char* label;
        QByteArray text;
    } rows[] = {
        {"empty file", ""},
        {"no header", "[HKEY_CURRENT_USER\\k]\n"},
        {"other header", "REGEDIT4\n[HKEY_CURRENT_USER\\k]\n"},
        {"value before any key", header + "\"ink\"=hex:01\n[HKEY_CURRENT_USER\\k]\n"},
        {"other root", section + "[HKEY_LOCAL_MACHINE\\k]\n"},
        {"root without a key", section + "[HKEY_CURRENT_USER]\n"},
        {"empty key name", section + "[HKEY_CURRENT_USER\\a\\\\b]\n"},
        {"unterminated section", section + "[HKEY_CURRENT_USER\\a\n"},
        {"one-digit byte", section + "\"v\"=hex:1,02\n"},
        {"non-hex byte", section + "\"v\"=hex:0g\n"},
        {"trailing comma", section + "\"v\"=hex:01,\n"},
        {"space in hex", section + "\"v\"=hex:01, 02\n"},
        {"long dword", section + "\"v\"=dword:0000000a0\n"},
        {"short dword", section + "\"v\"=dword:a\n"},
        {"signed dword", section + "\"v\"=dword:+000000a\n"},
        {"unterminated string", section + "\"v\"=\"abc\n"},
        {"unknown escape", section + "\"v\"=\"a\\nb\"\n"},
        {"text after string", section + "\"v\"=\"abc\" x\n"},
        {"unquoted name", section + "v=hex:01\n"},
        {"no equals sign", section + "\"v\"hex:01\n"},
        {"deletion", section + "\"v\"=-\n"},
        {"unclosed type", section + "\"v\"=hex(1:01\n"},
        {"empty type", section + "\"v\"=hex():01\n"},
        {"type over 32 bits", section + "\"v\"=hex(123456789):01\n"},
        {"control character in name", section + "\"a\tb\"=hex:01\n"},
        {"invalid UTF-8", section + "\"v\"=\"\xff\"\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A new hive for each row, so that a key kept from one row cannot show up in the next.
        RegistryHive hive(ROOT);
        EXPECT_FALSE(hive.Parse(row.text));
        // Nothing of a damaged file is taken, not even its well-formed start.
        EXPECT_FALSE(hive.HasKey(QStringLiteral("k")));
    }
}

TEST(RegistryHiveKeys, PathsAreCheckedAndCaseInsensitive) {
    RegistryHive hive(ROOT);
    // An empty path, or a backslash at the start, at the end or doubled, leaves a key name empty.
    // A line break would split the section line in the file.
    for (const char* bad : {"", "\\a", "a\\", "a\\\\b", "a\nb"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(hive.CreateKey(QString::fromUtf8(bad)));
    }
    ASSERT_TRUE(hive.CreateKey(QStringLiteral("Software\\Tolmar")));
    // A child takes the spelling its parents already have.
    ASSERT_TRUE(hive.SetValue(QStringLiteral("SOFTWARE\\TOLMAR\\Pennib"), QStringLiteral("Ink"),
                              Registry::REG_BINARY, Bytes({1})));
    // Writing through another spelling replaces type and data in the same value but keeps the
    // first name, Ink. The bytes 02 00 00 00 then come out as dword:00000002.
    ASSERT_TRUE(hive.SetValue(QStringLiteral("software\\tolmar\\pennib"), QStringLiteral("INK"),
                              Registry::REG_DWORD, Bytes({2, 0, 0, 0})));
    // Software was never created by itself and Pennib only through SetValue, yet each gets its own
    // section, parents first.
    EXPECT_EQ(hive.Serialize(),
              "Padwick Registry Hive 1\n\n"
              "[HKEY_CURRENT_USER\\Software]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Tolmar]\n\n"
              "[HKEY_CURRENT_USER\\Software\\Tolmar\\Pennib]\n"
              "\"Ink\"=dword:00000002\n\n");
}
