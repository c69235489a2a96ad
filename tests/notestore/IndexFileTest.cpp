// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "IndexFile.h"

namespace {

// Pins down the stored form of the note index: a four-byte binary count and a newline, then one
// text line of 42 bytes per record. Most tests push data round a loop, from stored text through
// ParseLine or Parse into NoteInfo records, then out through AppendLine or Serialize to be
// compared byte by byte. Since a record is found by its position alone, the fixed line length is
// the rule most cases lean on, with damaged, overlong and cut-off input included. The later tests
// cover rewriting with lines taken from an earlier write, and what Parse reports for incomplete
// bytes.
struct LineCase {
    const char* name;
    const char* line;  // as stored (42 bytes)
    int state;
    unsigned alarm[5];  // year, month, day, hour, minute
    unsigned snooze[5];
    const char* written;  // what writing the record gives back
};

// The seconds have no place in the expected arrays and come back as 00 whatever was stored: "stray
// characters" holds 99 there. In the same row the year "20a6" stops at the letter and gives 20,
// which is written back padded as 0020.
const LineCase LINE_CASES[] = {
    {"snoozed",
     "3 2006-01-01 08:00:00 2006-01-02 08:30:00\n",
     3,
     {2006, 1, 1, 8, 0},
     {2006, 1, 2, 8, 30},
     "3 2006-01-01 08:00:00 2006-01-02 08:30:00\n"},
    {"never set",
     "0 0000-00-00 00:00:00 0000-00-00 00:00:00\n",
     0,
     {0, 0, 0, 0, 0},
     {0, 0, 0, 0, 0},
     "0 0000-00-00 00:00:00 0000-00-00 00:00:00\n"},
    {"pending alarm",
     "1 2031-12-31 23:59:00 0000-00-00 00:00:00\n",
     1,
     {2031, 12, 31, 23, 59},
     {0, 0, 0, 0, 0},
     "1 2031-12-31 23:59:00 0000-00-00 00:00:00\n"},
    // Fields are read by position, each up to its first non-digit; a
    // negative value does not fit its width and counts as 0.
    {"stray characters",
     "2x"
     "20a6/1x.-2 "
     " 8:3z:99 "
     "+123- 5-x9 "
     "-1:07:00\n",
     2,
     {20, 1, 0, 8, 3},
     {123, 5, 0, 0, 7},
     "2 0020-01-00 08:03:00 0123-05-00 00:07:00\n"},
    {"negative day",
     "1 2006-01--1 08:00:00 0000-00-00 00:00:00\n",
     1,
     {2006, 1, 0, 8, 0},
     {0, 0, 0, 0, 0},
     "1 2006-01-00 08:00:00 0000-00-00 00:00:00\n"},
    {"blank fields",
     "  "
     "2006- 1- 2 "
     " 8: 5:00 "
     "           "
     "  :  :00\n",
     0,
     {2006, 1, 2, 8, 5},
     {0, 0, 0, 0, 0},
     "0 2006-01-02 08:05:00 0000-00-00 00:00:00\n"},
};

TEST(IndexFile, LinesAreReadByFixedWidthAndWrittenBack) {
    for (const LineCase& c : LINE_CASES) {
        // ParseLine is handed the text without a length, so a row with a miscounted literal has to
        // stop the test here, before its fields are looked up at the wrong places.
        ASSERT_EQ(std::string(c.line).size(), 42u) << c.name;
        const NoteInfo record = IndexFile::ParseLine(c.line);
        EXPECT_EQ(record.GetState(), c.state) << c.name;
        // The getters are listed in the order of LineCase's arrays, so one index compares the same
        // field on both sides.
        const unsigned alarm[5] = {record.GetAlarmYear(), record.GetAlarmMonth(),
                                   record.GetAlarmDay(), record.GetAlarmHour(),
                                   record.GetAlarmMinute()};
        const unsigned snooze[5] = {record.GetSnoozeYear(), record.GetSnoozeMonth(),
                                    record.GetSnoozeDay(), record.GetSnoozeHour(),
                                    record.GetSnoozeMinute()};
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(alarm[i], c.alarm[i]) << c.name << " alarm field " << i;
            EXPECT_EQ(snooze[i], c.snooze[i]) << c.name << " snooze field " << i;
        }
        // AppendLine adds to what the array already holds; a new one for each row leaves just the
        // one line to compare.
        QByteArray out;
        IndexFile::AppendLine(out, record);
        EXPECT_EQ(out.toStdString(), c.written) << c.name;
    }
}

TEST(IndexFile, LineMatchesThePrintfFormat) {
    NoteInfo record;
    const int states[] = {0, 1, 3, 9};
    for (int state : states) {
        record.SetState(static_cast<std::int8_t>(state));
        // Single-digit months, days, hours and minutes, and the year 1, make the zero padding
        // visible: the snooze date has to come out as 0001-12-09.
        record.SetAlarmDate(9999, 7, 31);
        record.SetAlarmTime(5, 0);
        record.SetSnoozeDate(1, 12, 9);
        record.SetSnoozeTime(23, 45);
        char expected[128];
        std::snprintf(expected, sizeof expected,
                      "%d %04d-%02d-%02d %02d:%02d:00 %04d-%02d-%02d %02d:%02d:00\n", state, 9999,
                      7, 31, 5, 0, 1, 12, 9, 23, 45);
        QByteArray out;
        IndexFile::AppendLine(out, record);
        EXPECT_EQ(out.toStdString(), expected);
    }
}

// A value wider than its slot would shift every later line: each is
// written as zeros instead, and the line keeps its 42 bytes.
TEST(IndexFile, ValuesTooWideForTheirSlotKeepTheLineLength) {
    struct Case {
        const char* name;
        int state;
        unsigned alarm[5];
        unsigned snooze[5];
        const char* written;
    };
    // Each field is judged by itself. In the last row the year 12345, the day 100, the month 65535
    // and the hour 123 turn to zeros, while the month 7, the hour 5 and the minute 45 beside them
    // are kept.
    const Case cases[] = {
        {"negative state",
         -1,
         {2006, 1, 2, 8, 30},
         {0, 0, 0, 0, 0},
         "0 2006-01-02 08:30:00 0000-00-00 00:00:00\n"},
        {"two-digit state",
         42,
         {2006, 1, 2, 8, 30},
         {0, 0, 0, 0, 0},
         "0 2006-01-02 08:30:00 0000-00-00 00:00:00\n"},
        {"five-digit year",
         1,
         {12345, 7, 100, 5, 0},
         {1, 65535, 9, 123, 45},
         "1 0000-07-00 05:00:00 0001-00-09 00:45:00\n"},
    };
    for (const Case& c : cases) {
        NoteInfo record;
        // Both -1 and 42 fit a signed byte, so the cast leaves them whole and it is the writing
        // that turns them into 0.
        record.SetState(static_cast<std::int8_t>(c.state));
        record.SetAlarmDate(c.alarm[0], c.alarm[1], c.alarm[2]);
        record.SetAlarmTime(c.alarm[3], c.alarm[4]);
        record.SetSnoozeDate(c.snooze[0], c.snooze[1], c.snooze[2]);
        record.SetSnoozeTime(c.snooze[3], c.snooze[4]);
        QByteArray out;
        IndexFile::AppendLine(out, record);
        EXPECT_EQ(out.size(), IndexFile::LINE_LENGTH) << c.name;
        EXPECT_EQ(out.toStdString(), c.written) << c.name;
    }
}

// A damaged field read back and written again leaves every later record
// where it was.
TEST(IndexFile, DamagedFieldDoesNotShiftLaterRecords) {
    const QByteArray second("3 2006-01-01 08:00:00 2006-01-02 08:30:00\n");
    // The length 5 is given because the count holds zero bytes; without it the array would end
    // after the first byte. The damaged day "-1" belongs to the first record, so that the second
    // has something before it that could shift it.
    const QByteArray bytes = QByteArray("\x02\x00\x00\x00\n", 5) +
                             QByteArray("1 2006-01--1 08:00:00 0000-00-00 00:00:00\n") + second;
    const IndexFile::Contents contents = IndexFile::Parse(bytes, 2);
    ASSERT_EQ(contents.records.size(), 2u);
    // Serialize is given pointers into contents.records, so contents has to stay alive and
    // unchanged during the call.
    const QByteArray written =
        IndexFile::Serialize(2, {&contents.records[0], &contents.records[1]});
    ASSERT_EQ(written.size(), 5 + 2 * IndexFile::LINE_LENGTH);
    // The second record begins at byte 5 + 42 = 47, and its text must be exactly what went in.
    EXPECT_EQ(written.mid(5 + IndexFile::LINE_LENGTH), second);
    const IndexFile::Contents again = IndexFile::Parse(written, 2);
    EXPECT_TRUE(again.records[1].IsSameAs(contents.records[1]));
}

// A line as written but for one character in place of a digit: that
// field is read by the C library's rule, every other as written.
TEST(IndexFile, AnyOneFieldOutOfFormIsReadByTheGeneralRule) {
    const std::string written = "3 2006-01-02 08:05:00 2007-03-04 09:06:00\n";
    struct Field {
        int at;
        int width;
    };
    // State, then year, month, day, hour and minute of the alarm and of
    // the snooze time.
    const Field fields[] = {{0, 1},  {2, 4},  {7, 2},  {10, 2}, {13, 2}, {16, 2},
                            {22, 4}, {27, 2}, {30, 2}, {33, 2}, {36, 2}};
    // The values come in the same order as the entries of fields, so that index f means the same
    // field in both.
    const auto values = [](const NoteInfo& r) {
        return std::vector<int>{r.GetState(),      r.GetAlarmYear(),   r.GetAlarmMonth(),
                                r.GetAlarmDay(),   r.GetAlarmHour(),   r.GetAlarmMinute(),
                                r.GetSnoozeYear(), r.GetSnoozeMonth(), r.GetSnoozeDay(),
                                r.GetSnoozeHour(), r.GetSnoozeMinute()};
    };
    const std::vector<int> asWritten = values(IndexFile::ParseLine(written.c_str()));
    ASSERT_EQ(asWritten, (std::vector<int>{3, 2006, 1, 2, 8, 5, 2007, 3, 4, 9, 6}));
    for (std::size_t f = 0; f < std::size(fields); ++f) {
        for (int offset = 0; offset < fields[f].width; ++offset) {
            for (const char other : {' ', 'x', '-', '/', ':'}) {
                std::string line = written;
                line[static_cast<std::size_t>(fields[f].at + offset)] = other;
                std::vector<int> expected = asWritten;
                // The copy made by substr ends the text at the field's edge, so atoi cannot run on
                // into the next field. With 'x' in the third place of the year, "20x6" gives 20;
                // with '-' in the first place of the day, "-2" gives -2, which is then expected as
                // 0.
                const int value = std::atoi(line.substr(static_cast<std::size_t>(fields[f].at),
                                                        static_cast<std::size_t>(fields[f].width))
                                                .c_str());
                // A negative time field is damage, read as 0; the state is
                // kept as the signed byte it is.
                expected[f] = f == 0 ? value : std::max(value, 0);
                EXPECT_EQ(values(IndexFile::ParseLine(line.c_str())), expected)
                    << "'" << other << "' at " << fields[f].at + offset;
            }
        }
    }
}

TEST(IndexFile, TextToIntegerFollowsAtoi) {
    // Covers leading blanks, one sign, text after the digits and no digits at all. A second sign
    // or a blank after the sign ends the number before it starts, so "--1", "+-2" and "- 4" all
    // give 0.
    const char* texts[] = {"2006", "  12", "+7x",   "-3",  "x1",  "",   "  ",
                           "0009", "12:3", "\t\n5", "--1", "+-2", "- 4"};
    for (const char* text : texts) {
        const std::string s(text);
        EXPECT_EQ(IndexFile::TextToInteger(s.data(), s.size()), std::atoi(text))
            << '"' << text << '"';
    }
    // Only the given characters are looked at.
    EXPECT_EQ(IndexFile::TextToInteger("12345", 2), 12);
}

TEST(IndexFile, SerializeWritesRawCountAndRecordLines) {
    NoteInfo a;
    NoteInfo b;
    b.SetState(SNOOZE);
    b.SetSnoozeDate(2006, 1, 2);
    b.SetSnoozeTime(8, 30);
    // The count differs from the two records passed, which shows that it is written as given, not
    // worked out from the list. Its four different bytes show the order, lowest first.
    const QByteArray bytes = IndexFile::Serialize(0x01020304, {&a, &b});
    ASSERT_EQ(bytes.size(), 5 + 2 * 42);
    EXPECT_EQ(bytes.left(5), QByteArray("\x04\x03\x02\x01\n", 5));
    EXPECT_EQ(bytes.mid(5, 42), QByteArray("0 0000-00-00 00:00:00 0000-00-00 00:00:00\n"));
    EXPECT_EQ(bytes.mid(47), QByteArray("3 0000-00-00 00:00:00 2006-01-02 08:30:00\n"));
}

// Lines taken again from an earlier write are those a fresh write makes.
TEST(IndexFile, LinesTakenAgainAreThoseWrittenAnew) {
    // Only the state and the alarm minute vary, so two records made with the same arguments give
    // the same line.
    const auto record = [](int state, unsigned minute) {
        NoteInfo r;
        r.SetState(static_cast<std::int8_t>(state));
        r.SetAlarmDate(2006, 1, 2);
        r.SetAlarmTime(8, minute);
        return r;
    };
    const std::vector<NoteInfo> before = {record(1, 10), record(3, 11), record(0, 12),
                                          record(2, 13)};
    std::vector<NoteInfo> snoozeChanged = before;
    // State and alarm stay equal to the earlier record here, so a comparison that left out the
    // snooze fields would wrongly take the old line again.
    snoozeChanged[2].SetSnoozeTime(9, 5);
    struct Case {
        const char* name;
        std::vector<NoteInfo> records;
    };
    // Removing the second record moves the later ones up a place, so an old line may be taken only
    // where it belongs to an equal record. The state 12 is too wide and must come out as 0 by
    // either way of writing.
    const Case cases[] = {
        {"the same", before},
        {"first changed", {record(2, 10), record(3, 11), record(0, 12), record(2, 13)}},
        {"last changed", {record(1, 10), record(3, 11), record(0, 12), record(2, 14)}},
        {"only the snooze changed", snoozeChanged},
        {"one removed", {record(1, 10), record(0, 12), record(2, 13)}},
        {"one added", {record(1, 10), record(3, 11), record(0, 12), record(2, 13), record(1, 10)}},
        {"a state too wide", {record(12, 10), record(3, 11), record(0, 12), record(2, 13)}},
    };
    // Four records make 5 + 4 * 42 = 173 bytes. The 40 bytes passed further down end inside the
    // first line.
    const QByteArray beforeBytes = IndexFile::SerializeRecords(4, before);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto count = static_cast<std::int32_t>(c.records.size());
        const QByteArray fresh = IndexFile::SerializeRecords(count, c.records);
        EXPECT_EQ(IndexFile::SerializeRecords(count, c.records, before, beforeBytes), fresh);
        // Bytes that are not a write of `before` are never taken.
        EXPECT_EQ(IndexFile::SerializeRecords(count, c.records, before, beforeBytes.left(40)),
                  fresh);
    }
}

struct ParseCase {
    const char* name;
    QByteArray bytes;
    bool hasCount;
    int count;
    int lines;
};

TEST(IndexFile, ParseReportsCountAndWholeLines) {
    const QByteArray line("1 2006-01-01 08:00:00 0000-00-00 00:00:00\n");
    // The count and the lines are reported independently: a count of 2 may come with no line, and
    // a count of -1 with one. Fewer than four bytes give no count, reported as 0. A last line of
    // 41 characters lacks only its newline and still counts, whereas one of 20 is dropped.
    const ParseCase cases[] = {
        {"empty", QByteArray(), false, 0, 0},
        {"three bytes", QByteArray("\x02\0\0", 3), false, 0, 0},
        {"count only", QByteArray("\x02\0\0\0", 4), true, 2, 0},
        {"two lines", QByteArray("\x02\0\0\0\n", 5) + line + line, true, 2, 2},
        {"last newline missing", QByteArray("\x02\0\0\0\n", 5) + line + line.left(41), true, 2, 2},
        {"half a line", QByteArray("\x02\0\0\0\n", 5) + line + line.left(20), true, 2, 1},
        {"negative", QByteArray("\xff\xff\xff\xff\n", 5) + line, true, -1, 1},
    };
    for (const ParseCase& c : cases) {
        const IndexFile::Contents contents = IndexFile::Parse(c.bytes, 100);
        EXPECT_EQ(contents.hasCount, c.hasCount) << c.name;
        EXPECT_EQ(contents.count, c.count) << c.name;
        EXPECT_EQ(contents.linesAvailable, c.lines) << c.name;
        // The records follow the lines really present, not the stored count, so a caller cannot
        // use count as the size of records.
        EXPECT_EQ(static_cast<int>(contents.records.size()), c.lines) << c.name;
    }
}

}  // namespace
