// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsStore.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <QtEndian>

#include "RegistryKey.h"

namespace {

// Reads and writes the settings as values of one registry key of the current user, through a
// RegistryKey local to each access. Integers pass through ReadInteger and WriteInteger as four
// little-endian bytes, the save path as NUL-terminated UTF-16. Apart from ReadOpacity, the integer
// readers seed a local with a fallback and ignore a failed read, so a missing value takes the same
// way out as a bad one. Range limits apply on reading and not on writing. AssignHardwareKey stands
// apart: it writes under HKEY_LOCAL_MACHINE and does not use keyPath.
constexpr int INTEGER_BYTES = 4;

const QString SIZE = QStringLiteral("size");
const QString INK = QStringLiteral("ink");
const QString NOTE = QStringLiteral("note");
const QString OPACITY = QStringLiteral("opacity");
const QString CURRTOOL = QStringLiteral("currtool");
const QString RECENTPG = QStringLiteral("recentpg");
const QString PGNOPOS = QStringLiteral("pgnopos");
const QString SAVEPATH = QStringLiteral("savepath");
const QString REPEAT = QStringLiteral("repeat");

const QString HARDWARE_KEYS = QStringLiteral("SOFTWARE\\Microsoft\\Shell\\Keys\\");

QByteArray Utf16WithNul(const QString& text) {
    // Two bytes for each UTF-16 unit and two more, left zero, for the terminator: "ab" takes 6
    // bytes.
    QByteArray data(2 * (text.size() + 1), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        qToLittleEndian<quint16>(text[i].unicode(), data.data() + 2 * i);
    }
    return data;
}

}  // namespace

SettingsStore::SettingsStore() : SettingsStore(QString::fromLatin1(KEY_PATH)) {}

SettingsStore::SettingsStore(const QString& keyPath) : keyPath(keyPath) {}

SettingsStore::~SettingsStore() = default;

// On failure *value stays as it was, which the readers rely on to keep the fallback they put
// there.
bool SettingsStore::ReadInteger(const QString& name, int* value) const {
    RegistryKey key;
    // A key that cannot be opened makes the query below fail.
    key.OpenOrCreate(Registry::HKEY_CURRENT_USER, keyPath);
    QByteArray data;
    // Data of another length is no integer of this store; a shorter value
    // counts as missing too, rather than filling part of the number.
    if (!key.QueryValue(name, INTEGER_BYTES, &data) || data.size() != INTEGER_BYTES) {
        return false;
    }
    *value = qFromLittleEndian<qint32>(data.constData());
    return true;
}

void SettingsStore::WriteInteger(const QString& name, int value) {
    RegistryKey key;
    key.OpenOrCreate(Registry::HKEY_CURRENT_USER, keyPath);
    QByteArray data(INTEGER_BYTES, '\0');
    qToLittleEndian<qint32>(value, data.data());
    key.SetValue(name, Registry::REG_BINARY, data);
}

int SettingsStore::ReadSize() const {
    int size = -1;
    ReadInteger(SIZE, &size);
    return size;
}

void SettingsStore::WriteSize(int size) {
    WriteInteger(SIZE, size);
}

int SettingsStore::ReadInk() const {
    int ink = -1;
    ReadInteger(INK, &ink);
    // The seed -1 is itself out of range, so a missing value gives 9 just as a stored 0 or 10
    // does.
    return ink < 1 || ink > 9 ? 9 : ink;
}

void SettingsStore::WriteInk(int ink) {
    WriteInteger(INK, ink);
}

int SettingsStore::ReadNote() const {
    int note = -1;
    ReadInteger(NOTE, &note);
    return note < 1 || note > 4 ? 3 : note;
}

void SettingsStore::WriteNote(int note) {
    WriteInteger(NOTE, note);
}

int SettingsStore::ReadOpacity() const {
    int opacity = 0;
    // A stored 0 is a real choice, so a failed read is told apart from it.
    if (!ReadInteger(OPACITY, &opacity) || opacity < 0 || opacity > 100) {
        return 80;
    }
    return opacity;
}

void SettingsStore::WriteOpacity(int opacity) {
    WriteInteger(OPACITY, opacity);
}

int SettingsStore::ReadCurrTool() const {
    int tool = 0;
    ReadInteger(CURRTOOL, &tool);
    // The seed 0 lies below TOOL_HAND (1), so a missing value becomes the pen here.
    return tool < TOOL_HAND || tool > TOOL_ERASER ? TOOL_PEN : tool;
}

void SettingsStore::WriteCurrTool(int tool) {
    WriteInteger(CURRTOOL, tool);
}

int SettingsStore::ReadRecentPage() const {
    int page = 0;
    ReadInteger(RECENTPG, &page);
    return page;
}

void SettingsStore::WriteRecentPage(int page) {
    WriteInteger(RECENTPG, page);
}

int SettingsStore::ReadPageNumberPos() const {
    int position = -1;
    ReadInteger(PGNOPOS, &position);
    return position < PAGENO_TOP_LEFT || position > PAGENO_BOTTOM_RIGHT ? PAGENO_TOP_LEFT
                                                                        : position;
}

void SettingsStore::WritePageNumberPos(int position) {
    WriteInteger(PGNOPOS, position);
}

int SettingsStore::ReadRepeat() const {
    int repeat = -1;
    ReadInteger(REPEAT, &repeat);
    // A stored 0 is kept; the seed -1 turns a missing value into 150.
    return repeat < 0 ? 150 : repeat;
}

QString SettingsStore::ReadSavePath() const {
    RegistryKey key;
    key.OpenOrCreate(Registry::HKEY_CURRENT_USER, keyPath);
    QString path;
    int size = 0;
    QByteArray data;
    // A buffer of size + 1 characters, more than the data needs.
    if (key.QueryValueSize(SAVEPATH, &size) && key.QueryValue(SAVEPATH, 2 * (size + 1), &data)) {
        // 16-bit characters up to the first NUL.
        for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
            // The loop runs while i + 1 is inside the data, so two bytes are there to read and an
            // odd last byte is dropped: 5 bytes give two units.
            const auto unit = qFromLittleEndian<quint16>(data.constData() + i);
            if (unit == 0) {
                break;
            }
            path += QChar(unit);
        }
    }
    // Besides a failed read, this catches a stored text that starts with a NUL.
    return path.isEmpty() ? DefaultSavePath() : path;
}

QString SettingsStore::DefaultSavePath() const {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + u'/' +
           DefaultFolderName();
}

void SettingsStore::WriteSavePath(const QString& path) {
    RegistryKey key;
    key.OpenOrCreate(Registry::HKEY_CURRENT_USER, keyPath);
    key.SetValue(SAVEPATH, Registry::REG_SZ, Utf16WithNul(path));
}

QString SettingsStore::DefaultFolderName() const {
    return QStringLiteral("Scriva Doc");
}

void SettingsStore::AssignHardwareKey(int button) {
    // The quotes keep a program path with spaces in one piece.
    const QString program = u'"' + QCoreApplication::applicationFilePath() + u'"';
    RegistryKey key;
    // The button number ends the key's name, so button 2 writes under 40C2. If the key cannot be
    // opened, nothing is written.
    if (key.OpenOrCreate(Registry::HKEY_LOCAL_MACHINE,
                         HARDWARE_KEYS + QStringLiteral("40C%1").arg(button))) {
        key.SetValue(QString(), Registry::REG_SZ, Utf16WithNul(program));
    }
}
