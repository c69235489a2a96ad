// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "NoteInfo.h"

// The index file: the note count as four raw little-endian bytes, the byte
// 0x0A, then one text line per record:
//   "%d %04d-%02d-%02d %02d:%02d:00 %04d-%02d-%02d %02d:%02d:00\n"
// (state, then year, month, day, hour, minute of the alarm and of the snooze
// time), 42 bytes for a one-digit state and four-digit years. Lines are read
// back by fixed widths, each field by the C library's text-to-integer rule.
// Every line is exactly LINE_LENGTH bytes: a value that does not fit its
// width (a negative field on reading, a state or time too wide on writing)
// counts as 0.
class IndexFile {
public:
    static constexpr int HEADER_LENGTH = 5;
    static constexpr int LINE_LENGTH = 42;
    // No real collection comes near this; a count above it is damage.
    static constexpr std::int32_t MAX_NOTE_COUNT = 1000000;

    struct Contents {
        bool hasCount = false;          // the file held the four count bytes
        std::int32_t count = 0;         // as stored, possibly absurd
        int linesAvailable = 0;         // whole records the file holds
        std::vector<NoteInfo> records;  // those read, in note order
    };

    // Appends one line for `record`.
    static void AppendLine(QByteArray& out, const NoteInfo& record);
    static QByteArray Serialize(std::int32_t count, const std::vector<const NoteInfo*>& records);
    // The same for records held in a row.
    static QByteArray SerializeRecords(std::int32_t count, const std::vector<NoteInfo>& records);
    // The same, taking the line of `before` again for each record alike
    // with the one at its place there: `beforeBytes` is what SerializeRecords
    // wrote for `before` (any other bytes are not taken).
    static QByteArray SerializeRecords(std::int32_t count, const std::vector<NoteInfo>& records,
                                       const std::vector<NoteInfo>& before,
                                       const QByteArray& beforeBytes);

    // Reads the count and up to `maxRecords` records from the file's bytes.
    static Contents Parse(const QByteArray& bytes, int maxRecords);
    // One record from LINE_LENGTH bytes (the last byte, the newline, is not
    // looked at).
    static NoteInfo ParseLine(const char* line);
    // True when the line written for `record` reads back as `record` itself,
    // every field alike: then what was written need not be parsed again.
    static bool ReadsBackAsWritten(const NoteInfo& record);

    // The C library's atoi over exactly `length` characters: leading blanks,
    // an optional sign, digits up to the first non-digit; 0 when there is none.
    static int TextToInteger(const char* text, std::size_t length);

    // How many bytes of the file a reader needs at most.
    static std::size_t MaxFileLength() {
        return HEADER_LENGTH + static_cast<std::size_t>(MAX_NOTE_COUNT) * LINE_LENGTH;
    }
};
