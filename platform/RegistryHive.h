// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <map>

// The keys and values of one registry root in memory, and their text form.
//
// The text form follows the registry's export format, in UTF-8:
//
//     Padwick Registry Hive 1
//
//     [HKEY_CURRENT_USER\Software\tolmar\pennib]
//     @="unnamed value"
//     "ink"=hex:09,00,00,00
//     "count"=dword:0000000a
//     "savepath"="/home/ann/Documents/Scriva Doc"
//
// Sections are written in key order, each followed by a blank line, with the
// key's values in name order ("@" first). REG_BINARY is "hex:", a 4-byte
// REG_DWORD "dword:", a REG_SZ that is a plain string ending in one NUL is
// quoted ("\\" and "\"" escaped); any other data is "hex(<type>):" so that
// every value keeps its exact type and bytes. Reading also accepts blank
// lines, ";" comments and CRLF line ends.
//
// Key paths are backslash-separated and, like value names, case-insensitive;
// the spelling first used is kept.
class RegistryHive {
public:
    struct Value {
        QString name;
        quint32 type = 0;
        QByteArray data;
    };

    static constexpr const char* HEADER = "Padwick Registry Hive 1";

    explicit RegistryHive(const QString& rootName);
    virtual ~RegistryHive();

    // Replaces the contents with the parsed text. Returns false, and leaves the
    // hive empty, when the text is not a well-formed hive of this root.
    bool Parse(const QByteArray& text);
    QByteArray Serialize() const;

    bool HasKey(const QString& path) const;
    // Adds the key and its missing parents. False for an invalid path.
    bool CreateKey(const QString& path);
    // Null when the key or the value does not exist.
    const Value* FindValue(const QString& path, const QString& name) const;
    // Creates the key when missing and stores the value, replacing its type and
    // data. Returns false for an invalid path or name.
    bool SetValue(const QString& path, const QString& name, quint32 type, const QByteArray& data);

    // At least one name, separated by single backslashes; names are not empty
    // and carry no control characters.
    static bool IsValidKeyPath(const QString& path);
    // Empty (the unnamed value) or text without control characters.
    static bool IsValidValueName(const QString& name);

private:
    // Orders folded paths name by name, so that a key precedes its children.
    struct KeyOrder {
        bool operator()(const QString& a, const QString& b) const;
    };
    struct Key {
        QString path;
        std::map<QString, Value> values;  // by folded name
    };

    Key* FindKey(const QString& path);
    bool ParseLine(const QString& line, Key** section);

    QString rootName;
    std::map<QString, Key, KeyOrder> keys;  // by folded path
};
