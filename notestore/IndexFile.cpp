// SPDX-License-Identifier: GPL-3.0-or-later
#include "IndexFile.h"

#include <array>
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

// The two digits of 0..99, for the fields of two digits: each line has nine.
constexpr std::array<char, 200> DIGIT_PAIRS = [] {
    std::array<char, 200> text{};
    for (std::size_t i = 0; i < 100; ++i) {
        text[2 * i] = static_cast<char>('0' + i / 10);
        text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return text;
}();

// PutPadded(out, value, 2).
char* PutTwo(char* out, unsigned value) {
    const unsigned fitting = value < 100 ? value : 0;
    std::memcpy(out, DIGIT_PAIRS.data() + 2 * fitting, 2);
    return out + 2;
}

// "yyyy-mm-dd hh:mm:00", 19 characters.
char* PutTime(char* out, unsigned year, unsigned month, unsigned day, unsigned hour,
              unsigned minute) {
    out = year < 10000 ? PutTwo(PutTwo(out, year / 100), year % 100) : PutPadded(out, year, 4);
    *out++ = '-';
    out = PutTwo(out, month);
    *out++ = '-';
    out = PutTwo(out, day);
    *out++ = ' ';
    out = PutTwo(out, hour);
    *out++ = ':';
    out = PutTwo(out, minute);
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

// The value of a field; digits only, as this program writes every field,
// are read straight away, anything else by the general rule.
int Read(const char* text, std::size_t length) {
    int value = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned digit = static_cast<unsigned char>(text[i]) - unsigned{'0'};
        if (digit > 9) {
            return IndexFile::TextToInteger(text, length);
        }
        value = value * 10 + static_cast<int>(digit);
    }
    return value;
}

std::uint16_t Field(const char* text, std::size_t length) {
    // A negative value cannot be written back in its width: it is damage,
    // read as 0 like a field without digits.
    const int value = Read(text, length);
    return static_cast<std::uint16_t>(value < 0 ? 0 : value);
}

// Which of the first 40 bytes of a line hold digits as this program writes
// it: "S yyyy-mm-dd hh:mm:00 yyyy-mm-dd hh:mm:00".
constexpr std::array<unsigned char, 40> DIGIT_BYTES = [] {
    std::array<unsigned char, 40> mask{};
    for (int at : {0, 2, 3, 4, 5, 7, 8, 10, 11, 13, 14, 16, 17}) {
        mask[static_cast<std::size_t>(at)] = 0xFF;
        if (at > 0) {
            mask[static_cast<std::size_t>(at + 20)] = 0xFF;
        }
    }
    return mask;
}();

// True when every field of the line is digits only, looked at eight bytes
// at a time.
bool AllDigits(const char* line) {
    constexpr std::uint64_t ZEROS = 0x3030303030303030ULL;
    constexpr std::uint64_t ABOVE_NINE = 0x7676767676767676ULL;
    constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;
    std::uint64_t wrong = 0;
    for (std::size_t at = 0; at < DIGIT_BYTES.size(); at += 8) {
        std::uint64_t bytes = 0;
        std::uint64_t mask = 0;
        std::memcpy(&bytes, line + at, 8);
        std::memcpy(&mask, DIGIT_BYTES.data() + at, 8);
        // Each digit becomes 0..9; anything else is 10 or more, which the
        // addition (or the byte itself) carries into the byte's high bit.
        const std::uint64_t value = (bytes ^ ZEROS) & mask;
        wrong |= (value + ABOVE_NINE) | value;
    }
    return (wrong & HIGH_BITS) == 0;
}

unsigned Digit(const char* at) {
    return static_cast<unsigned>(*at - '0');
}

unsigned Digits2(const char* at) {
    return Digit(at) * 10 + Digit(at + 1);
}

// One record from a line, into `record` as it is made.
void ReadLine(const char* line, NoteInfo& record) {
    if (AllDigits(line)) {
        // As this program writes every line: no field needs the general rule.
        record.SetState(static_cast<std::int8_t>(Digit(line)));
        for (const bool alarm : {true, false}) {
            const char* time = line + (alarm ? 2 : 22);
            const unsigned year = Digits2(time) * 100 + Digits2(time + 2);
            if (alarm) {
                record.SetAlarmDate(year, Digits2(time + 5), Digits2(time + 8));
                record.SetAlarmTime(Digits2(time + 11), Digits2(time + 14));
            } else {
                record.SetSnoozeDate(year, Digits2(time + 5), Digits2(time + 8));
                record.SetSnoozeTime(Digits2(time + 11), Digits2(time + 14));
            }
        }
        return;
    }
    // Widths 2, 11, 9, 11, 9: the state, then date and time of each of the
    // two times, each with the separator that follows it.
    record.SetState(static_cast<std::int8_t>(Read(line, 1)));
    const char* alarm = line + 2;
    record.SetAlarmDate(Field(alarm, 4), Field(alarm + 5, 2), Field(alarm + 8, 2));
    record.SetAlarmTime(Field(alarm + 11, 2), Field(alarm + 14, 2));
    const char* snooze = line + 22;
    record.SetSnoozeDate(Field(snooze, 4), Field(snooze + 5, 2), Field(snooze + 8, 2));
    record.SetSnoozeTime(Field(snooze + 11, 2), Field(snooze + 14, 2));
}

}  // namespace

void IndexFile::AppendLine(QByteArray& out, const NoteInfo& record) {
    const qsizetype at = out.size();
    out.resize(at + LINE_LENGTH);
    PutLine(out.data() + at, record);
}

namespace {

const NoteInfo& Record(const NoteInfo* record) {
    return *record;
}

const NoteInfo& Record(const NoteInfo& record) {
    return record;
}

// `before` and the bytes written for it, when there are any to take again.
struct Written {
    const std::vector<NoteInfo>* records = nullptr;
    const char* lines = nullptr;
};

template <class Records>
QByteArray SerializeLines(std::int32_t count, const Records& records, const Written& before) {
    constexpr int HEADER_LENGTH = IndexFile::HEADER_LENGTH;
    constexpr int LINE_LENGTH = IndexFile::LINE_LENGTH;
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
    const std::size_t alike = before.lines ? before.records->size() : 0;
    std::size_t i = 0;
    for (const auto& record : records) {
        // A line is the same for records alike: copied, not made again.
        if (i < alike && Record(record).IsSameAs((*before.records)[i])) {
            std::memcpy(at, before.lines + i * LINE_LENGTH, LINE_LENGTH);
        } else {
            PutLine(at, Record(record));
        }
        at += LINE_LENGTH;
        ++i;
    }
    return out;
}

}  // namespace

QByteArray IndexFile::Serialize(std::int32_t count, const std::vector<const NoteInfo*>& records) {
    return SerializeLines(count, records, Written());
}

QByteArray IndexFile::SerializeRecords(std::int32_t count, const std::vector<NoteInfo>& records) {
    return SerializeLines(count, records, Written());
}

QByteArray IndexFile::SerializeRecords(std::int32_t count, const std::vector<NoteInfo>& records,
                                       const std::vector<NoteInfo>& before,
                                       const QByteArray& beforeBytes) {
    Written written;
    if (beforeBytes.size() == HEADER_LENGTH + static_cast<qsizetype>(before.size()) * LINE_LENGTH) {
        written.records = &before;
        written.lines = beforeBytes.constData() + HEADER_LENGTH;
    }
    return SerializeLines(count, records, written);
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
    contents.records.resize(static_cast<std::size_t>(n));
    const char* line = bytes.constData() + HEADER_LENGTH;
    for (NoteInfo& record : contents.records) {
        ReadLine(line, record);
        line += LINE_LENGTH;
    }
    return contents;
}

NoteInfo IndexFile::ParseLine(const char* line) {
    NoteInfo record;
    ReadLine(line, record);
    return record;
}

namespace {

// The fields of `time` a line holds fit their widths, and those it does not
// hold are 0, as a line is read.
bool TimeReadsBack(const SYSTEMTIME& time) {
    return time.year < 10000 && time.month < 100 && time.day < 100 && time.hour < 100 &&
           time.minute < 100 && time.dayOfWeek == 0 && time.second == 0 && time.milliseconds == 0;
}

}  // namespace

bool IndexFile::ReadsBackAsWritten(const NoteInfo& record) {
    SYSTEMTIME alarm;
    SYSTEMTIME snooze;
    record.CopyAlarmTime(alarm);
    record.CopySnoozeTime(snooze);
    return record.GetState() >= 0 && record.GetState() <= 9 && TimeReadsBack(alarm) &&
           TimeReadsBack(snooze);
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
