// SPDX-License-Identifier: GPL-3.0-or-later
#include "IndexFile.h"

#include <cstring>

namespace {

// printf's "%0<width>d" for a non-negative value that fits `width` digits,
// written at `out`; returns the position after it. A value that does not fit
// is written as zeros: every line keeps its fixed width, or each later line
// would be read from the wrong place.
char* PutPadded(char* out, unsigned value, int width) {
    unsigned limit = 1;
    for (int i = 0; i < width; ++i) {
        limit *= 10;
    }
    if (value >= limit) {
        value = 0;
    }
    for (int i = width - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + width;
}

// "yyyy-mm-dd hh:mm:00", 19 characters.
char* PutTime(char* out, unsigned year, unsigned month, unsigned day, unsigned hour,
              unsigned minute) {
    out = PutPadded(out, year, 4);
    *out++ = '-';
    out = PutPadded(out, month, 2);
    *out++ = '-';
    out = PutPadded(out, day, 2);
    *out++ = ' ';
    out = PutPadded(out, hour, 2);
    *out++ = ':';
    out = PutPadded(out, minute, 2);
    std::memcpy(out, ":00", 3);
    return out + 3;
}

// One line, exactly LINE_LENGTH characters, at `out`.
void PutLine(char* out, const NoteInfo& record) {
    // A state that is not one digit is not a state this program knows; it is
    // stored as no reminder rather than widening the line.
    const int state = record.GetState();
    out = PutPadded(out, static_cast<unsigned>(state < 0 ? 0 : state), 1);
    *out++ = ' ';
    out = PutTime(out, record.GetAlarmYear(), record.GetAlarmMonth(), record.GetAlarmDay(),
                  record.GetAlarmHour(), record.GetAlarmMinute());
    *out++ = ' ';
    out = PutTime(out, record.GetSnoozeYear(), record.GetSnoozeMonth(), record.GetSnoozeDay(),
                  record.GetSnoozeHour(), record.GetSnoozeMinute());
    *out = '\n';
}

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::uint16_t Field(const char* text, std::size_t length) {
    // A negative value cannot be written back in its width: it is damage,
    // read as 0 like a field without digits.
    const int value = IndexFile::TextToInteger(text, length);
    return static_cast<std::uint16_t>(value < 0 ? 0 : value);
}

}  // namespace

void IndexFile::AppendLine(QByteArray& out, const NoteInfo& record) {
    const qsizetype at = out.size();
    out.resize(at + LINE_LENGTH);
    PutLine(out.data() + at, record);
}

QByteArray IndexFile::Serialize(std::int32_t count, const std::vector<const NoteInfo*>& records) {
    // Every line has the same length: the whole file is sized once and
    // written in place.
    QByteArray out(HEADER_LENGTH + static_cast<qsizetype>(records.size()) * LINE_LENGTH,
                   Qt::Uninitialized);
    char* at = out.data();
    const auto raw = static_cast<std::uint32_t>(count);
    const char header[HEADER_LENGTH] = {
        static_cast<char>(raw & 0xFF), static_cast<char>((raw >> 8) & 0xFF),
        static_cast<char>((raw >> 16) & 0xFF), static_cast<char>((raw >> 24) & 0xFF), '\n'};
    std::memcpy(at, header, HEADER_LENGTH);
    at += HEADER_LENGTH;
    for (const NoteInfo* record : records) {
        PutLine(at, *record);
        at += LINE_LENGTH;
    }
    return out;
}

IndexFile::Contents IndexFile::Parse(const QByteArray& bytes, int maxRecords) {
    Contents contents;
    const auto size = static_cast<std::size_t>(bytes.size());
    if (size < 4) {
        return contents;
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.constData());
    contents.hasCount = true;
    contents.count =
        static_cast<std::int32_t>(std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                  std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24);
    if (size > HEADER_LENGTH) {
        // The newline that ends the last line is never looked at, so a file
        // that lacks it still holds that record.
        const std::size_t lines = (size - HEADER_LENGTH + 1) / LINE_LENGTH;
        contents.linesAvailable = static_cast<int>(std::min<std::size_t>(lines, MAX_NOTE_COUNT));
    }
    const int n = std::max(0, std::min(maxRecords, contents.linesAvailable));
    contents.records.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        contents.records.push_back(ParseLine(bytes.constData() + HEADER_LENGTH +
                                             static_cast<std::size_t>(i) * LINE_LENGTH));
    }
    return contents;
}

NoteInfo IndexFile::ParseLine(const char* line) {
    // Widths 2, 11, 9, 11, 9: the state, then date and time of each of the
    // two times, each with the separator that follows it.
    NoteInfo record;
    record.SetState(static_cast<std::int8_t>(TextToInteger(line, 1)));
    const char* alarm = line + 2;
    record.SetAlarmDate(Field(alarm, 4), Field(alarm + 5, 2), Field(alarm + 8, 2));
    record.SetAlarmTime(Field(alarm + 11, 2), Field(alarm + 14, 2));
    const char* snooze = line + 22;
    record.SetSnoozeDate(Field(snooze, 4), Field(snooze + 5, 2), Field(snooze + 8, 2));
    record.SetSnoozeTime(Field(snooze + 11, 2), Field(snooze + 14, 2));
    return record;
}

int IndexFile::TextToInteger(const char* text, std::size_t length) {
    std::size_t i = 0;
    while (i < length && IsBlank(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long value = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
    }
    return static_cast<int>(negative ? -value : value);
}
