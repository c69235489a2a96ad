// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The user settings of both programs, kept as values of one registry key of
// the current user. The store keeps nothing in memory: every operation opens
// the key (creating it when missing), makes one access and closes it again.
// Failures are silent; a value that cannot be read gives its default.
class SettingsStore {
public:
    static constexpr int TOOL_HAND = 1;
    static constexpr int TOOL_PEN = 2;
    static constexpr int TOOL_ERASER = 3;

    static constexpr int PAGENO_TOP_LEFT = 1;
    static constexpr int PAGENO_TOP_RIGHT = 2;
    static constexpr int PAGENO_BOTTOM_LEFT = 3;
    static constexpr int PAGENO_BOTTOM_RIGHT = 4;

    // The key of the settings under HKEY_CURRENT_USER, the text of the string
    // table entry both programs load it from.
    static constexpr const char* KEY_PATH = "Software\\tolmar\\pennib";

    SettingsStore();
    // For a key path loaded from a program's string table.
    explicit SettingsStore(const QString& keyPath);
    virtual ~SettingsStore();

    // Integers are read as stored, or as the defaults the readers give for a
    // value that is missing, unreadable or out of range. Writers store any
    // number they are given.
    int ReadSize() const;  // -1 when missing
    void WriteSize(int size);
    int ReadInk() const;  // 1-9, default 9
    void WriteInk(int ink);
    int ReadNote() const;  // 1-4, default 3
    void WriteNote(int note);
    int ReadOpacity() const;  // 0-100, default 80
    void WriteOpacity(int opacity);
    int ReadCurrTool() const;  // TOOL_HAND-TOOL_ERASER, default TOOL_PEN
    void WriteCurrTool(int tool);
    int ReadRecentPage() const;  // 0 when missing
    void WriteRecentPage(int page);
    int ReadPageNumberPos() const;  // PAGENO_*, default PAGENO_TOP_LEFT
    void WritePageNumberPos(int position);
    // The data folder; the default folder when the value is missing or empty.
    QString ReadSavePath() const;
    void WriteSavePath(const QString& path);
    int ReadRepeat() const;  // >= 0, default 150; nothing writes it

    QString DefaultFolderName() const;
    // The documents folder + "/" + DefaultFolderName().
    QString DefaultSavePath() const;
    // Makes hardware button `button` (1-4) start the running program.
    void AssignHardwareKey(int button);

private:
    bool ReadInteger(const QString& name, int* value) const;
    void WriteInteger(const QString& name, int value);

    QString keyPath;
};
