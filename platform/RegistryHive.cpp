// SPDX-License-Identifier: GPL-3.0-or-later
#include "RegistryHive.h"

#include <QStringDecoder>
#include <QStringList>
#include <QtEndian>

#include "Registry.h"

namespace {

// Keeps one root as a sorted map of keys, each with its own map of values, both looked up by
// case-folded text while the entries carry the spelling to show. Serialize walks the maps and lets
// DataText choose a form for each value; Parse empties the maps and passes the lines to ParseLine,
// which turns that form back into the same type and bytes. Both reading and SetValue create keys
// through CreateKey, so the same path rules hold for either.
QString Fold(const QString& text) {
    return text.toCaseFolded();
}

// Text that fits on one line of the hive file and converts to UTF-8 and back
// without loss.
bool IsPrintable(QStringView text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            return false;
        }
    }
    // A lone surrogate has no UTF-8 form and would come back as another character.
    return text.isValidUtf16();
}

bool IsHexDigits(QStringView text) {
    for (QChar c : text) {
        // isDigit also accepts the digits of other scripts, hence the ASCII limit.
        if (!(c.isDigit() && c.unicode() < 0x80) && !(c >= u'a' && c <= u'f') &&
            !(c >= u'A' && c <= u'F')) {
            return false;
        }
    }
    // Empty text is refused, which also rejects a missing type as in "hex():".
    return !text.isEmpty();
}

QString Quote(const QString& text) {
    QString quoted = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'\\' || c == u'"') {
            quoted += u'\\';
        }
        quoted += c;
    }
    return quoted + u'"';
}

// Reads a quoted string starting at *pos and moves *pos past its closing quote.
bool ParseQuoted(QStringView line, qsizetype* pos, QString* text) {
    qsizetype i = *pos;
    if (i >= line.size() || line[i] != u'"') {
        return false;
    }
    text->clear();
    for (++i; i < line.size(); ++i) {
        QChar c = line[i];
        if (c == u'"') {
            *pos = i + 1;
            return true;
        }
        if (c == u'\\') {
            // Only a backslash or a quote may be escaped; any other pair, or a backslash at the
            // end, makes the line malformed.
            if (i + 1 >= line.size() || (line[i + 1] != u'\\' && line[i + 1] != u'"')) {
                return false;
            }
            c = line[++i];
        }
        *text += c;
    }
    return false;
}

QString HexList(const QByteArray& data) {
    QStringList bytes;
    for (char byte : data) {
        // The cast keeps a byte such as 0xff from being widened as a negative number; it is
        // written "ff".
        bytes += QStringLiteral("%1").arg(static_cast<quint8>(byte), 2, 16, QChar(u'0'));
    }
    return bytes.join(u',');
}

bool ParseHexList(QStringView text, QByteArray* data) {
    data->clear();
    // No text means no bytes. Splitting it would give one empty piece, which the length check
    // below refuses.
    if (text.isEmpty()) {
        return true;
    }
    for (QStringView byte : text.split(u',')) {
        // The digits are checked first because the number conversion would also take a sign, as in
        // "+5".
        if (byte.size() != 2 || !IsHexDigits(byte)) {
            return false;
        }
        data->append(static_cast<char>(byte.toUShort(nullptr, 16)));
    }
    return true;
}

QByteArray Utf16WithNul(const QString& text) {
    // Two bytes for each UTF-16 unit and two for the NUL: "ab" becomes 61 00 62 00 00 00.
    QByteArray data(2 * (text.size() + 1), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        qToLittleEndian<quint16>(text[i].unicode(), data.data() + 2 * i);
    }
    return data;
}

// The text of REG_SZ data that is exactly one printable string and its NUL.
bool PlainString(const QByteArray& data, QString* text) {
    if (data.size() < 2 || data.size() % 2 != 0 || data.back() != 0 || data[data.size() - 2] != 0) {
        return false;
    }
    text->clear();
    // Stops before the closing NUL: six bytes are read at 0 and 2. Two zero bytes alone give the
    // empty string, which is still plain.
    for (qsizetype i = 0; i + 2 < data.size(); i += 2) {
        const auto unit = qFromLittleEndian<quint16>(data.constData() + i);
        if (unit == 0) {
            return false;
        }
        *text += QChar(unit);
    }
    return IsPrintable(*text);
}

QString DataText(const RegistryHive::Value& value) {
    QString text;
    if (value.type == Registry::REG_BINARY) {
        return QStringLiteral("hex:") + HexList(value.data);
    }
    // The bytes are little-endian: 0a 00 00 00 is written dword:0000000a. A REG_DWORD of another
    // length falls through to the hex form, which keeps its bytes.
    if (value.type == Registry::REG_DWORD && value.data.size() == 4) {
        return QStringLiteral("dword:%1")
            .arg(qFromLittleEndian<quint32>(value.data.constData()), 8, 16, QChar(u'0'));
    }
    if (value.type == Registry::REG_SZ && PlainString(value.data, &text)) {
        return Quote(text);
    }
    return QStringLiteral("hex(%1):").arg(value.type, 0, 16) + HexList(value.data);
}

}  // namespace

// Plain character order would put "a b" between "a" and "a\b", as a space is below a backslash;
// this order keeps a key and everything under it together.
bool RegistryHive::KeyOrder::operator()(const QString& a, const QString& b) const {
    const qsizetype common = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (a[i] == b[i]) {
            continue;
        }
        // The separator ranks below every character, so "a\b" comes before "a b".
        if (a[i] == u'\\') {
            return true;
        }
        if (b[i] == u'\\') {
            return false;
        }
        return a[i] < b[i];
    }
    // With the common part equal, the shorter path is the parent and comes first; equal paths give
    // false, as std::map needs.
    return a.size() < b.size();
}

RegistryHive::RegistryHive(const QString& rootName) : rootName(rootName) {}

RegistryHive::~RegistryHive() = default;

bool RegistryHive::IsValidKeyPath(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    // The split keeps empty pieces, so a leading, trailing or doubled backslash shows up as an
    // empty name.
    for (QStringView name : QStringView(path).split(u'\\')) {
        if (name.isEmpty() || !IsPrintable(name)) {
            return false;
        }
    }
    return true;
}

bool RegistryHive::IsValidValueName(const QString& name) {
    return IsPrintable(name);
}

// The pointer stays good while other keys are added, since std::map does not move its entries;
// Parse clears them and ends it.
RegistryHive::Key* RegistryHive::FindKey(const QString& path) {
    auto found = keys.find(Fold(path));
    return found == keys.end() ? nullptr : &found->second;
}

bool RegistryHive::HasKey(const QString& path) const {
    return keys.count(Fold(path)) != 0;
}

bool RegistryHive::CreateKey(const QString& path) {
    // The whole path is checked before anything is added, so a bad last name leaves no parents
    // behind.
    if (!IsValidKeyPath(path)) {
        return false;
    }
    // A new key takes the spelling of its existing parents.
    QString spelled;
    for (const QString& name : path.split(u'\\')) {
        const QString candidate = spelled.isEmpty() ? name : spelled + u'\\' + name;
        auto found = keys.find(Fold(candidate));
        if (found == keys.end()) {
            found = keys.emplace(Fold(candidate), Key{candidate, {}}).first;
        }
        // With "Software" present, creating "software\Pens" stores "Software\Pens". A key that
        // exists already keeps its values.
        spelled = found->second.path;
    }
    return true;
}

// The result points into the hive: a later SetValue of the same value changes what it shows, and
// Parse invalidates it.
const RegistryHive::Value* RegistryHive::FindValue(const QString& path, const QString& name) const {
    const auto key = keys.find(Fold(path));
    if (key == keys.end()) {
        return nullptr;
    }
    const auto value = key->second.values.find(Fold(name));
    return value == key->second.values.end() ? nullptr : &value->second;
}

bool RegistryHive::SetValue(const QString& path, const QString& name, quint32 type,
                            const QByteArray& data) {
    // The name is checked first, so that a bad one does not leave a new empty key. Once CreateKey
    // succeeds, FindKey below cannot return null.
    if (!IsValidValueName(name) || !CreateKey(path)) {
        return false;
    }
    auto& values = FindKey(path)->values;
    auto found = values.find(Fold(name));
    if (found == values.end()) {
        values.emplace(Fold(name), Value{name, type, data});
    } else {
        found->second.type = type;
        found->second.data = data;
    }
    return true;
}

QByteArray RegistryHive::Serialize() const {
    QString text = QLatin1String(HEADER) + QStringLiteral("\n\n");
    for (const auto& [folded, key] : keys) {
        text += u'[' + rootName + u'\\' + key.path + QStringLiteral("]\n");
        for (const auto& [foldedName, value] : key.values) {
            text += value.name.isEmpty() ? QStringLiteral("@") : Quote(value.name);
            text += u'=' + DataText(value) + u'\n';
        }
        text += u'\n';
    }
    return text.toUtf8();
}

bool RegistryHive::Parse(const QByteArray& text) {
    keys.clear();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder(text);
    const QStringList lines = decoded.split(u'\n');
    // trimmed() also takes the CR of CRLF line ends.
    bool ok = !decoder.hasError() && lines.first().trimmed() == QLatin1String(HEADER);
    // Points to the key of the latest section header, and is null until the first one.
    Key* section = nullptr;
    for (qsizetype i = 1; ok && i < lines.size(); ++i) {
        ok = ParseLine(lines[i].trimmed(), &section);
    }
    // Drops the keys read before the faulty line, so a caller never gets half a hive.
    if (!ok) {
        keys.clear();
    }
    return ok;
}

bool RegistryHive::ParseLine(const QString& line, Key** section) {
    if (line.isEmpty() || line.startsWith(u';')) {
        return true;
    }
    if (line.startsWith(u'[')) {
        const QString prefix = rootName + u'\\';
        if (!line.endsWith(u']')) {
            return false;
        }
        const QString inner = line.mid(1, line.size() - 2);
        // The prefix includes the backslash, so a header naming the root alone is refused.
        if (!inner.startsWith(prefix, Qt::CaseInsensitive)) {
            return false;
        }
        const QString path = inner.mid(prefix.size());
        if (!CreateKey(path)) {
            return false;
        }
        *section = FindKey(path);
        return true;
    }
    // A value line before the first section belongs to no key.
    if (*section == nullptr) {
        return false;
    }

    Value value;
    qsizetype pos = 0;
    // The unnamed value keeps the empty name that Value starts with.
    if (line.startsWith(u'@')) {
        pos = 1;
    } else if (!ParseQuoted(line, &pos, &value.name)) {
        return false;
    }
    if (!IsValidValueName(value.name) || pos >= line.size() || line[pos] != u'=') {
        return false;
    }
    const QStringView data = QStringView(line).mid(pos + 1);
    if (data.startsWith(u'"')) {
        QString text;
        qsizetype end = 0;
        // Nothing may follow the closing quote.
        if (!ParseQuoted(data, &end, &text) || end != data.size()) {
            return false;
        }
        value.type = Registry::REG_SZ;
        value.data = Utf16WithNul(text);
    } else if (data.startsWith(u"dword:")) {
        const QStringView digits = data.mid(6);
        // Exactly eight digits always fit in 32 bits, so the conversion cannot overflow.
        if (digits.size() != 8 || !IsHexDigits(digits)) {
            return false;
        }
        value.type = Registry::REG_DWORD;
        value.data = QByteArray(4, '\0');
        qToLittleEndian<quint32>(digits.toUInt(nullptr, 16), value.data.data());
    } else if (data.startsWith(u"hex:")) {
        value.type = Registry::REG_BINARY;
        if (!ParseHexList(data.mid(4), &value.data)) {
            return false;
        }
    } else if (data.startsWith(u"hex(")) {
        // In "hex(7):41,00" close is 5, the type is the one character at 4, and the bytes start at
        // 7. Without "):" the type is empty and fails the digit check before close is used again;
        // at most eight digits keep it within 32 bits.
        const qsizetype close = data.indexOf(u"):");
        const QStringView type = close < 0 ? QStringView() : data.mid(4, close - 4);
        if (type.size() > 8 || !IsHexDigits(type) ||
            !ParseHexList(data.mid(close + 2), &value.data)) {
            return false;
        }
        value.type = type.toUInt(nullptr, 16);
    } else {
        return false;
    }
    (*section)->values[Fold(value.name)] = value;
    return true;
}
