// SPDX-License-Identifier: GPL-3.0-or-later
// The index reader over any bytes, and the round trip: what was read, written
// again, is a file of whole 42-byte lines that reads back the same records
// and writes back the same bytes.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzCheck.h"
#include "IndexFile.h"

namespace {

std::vector<const NoteInfo*> Pointers(const std::vector<NoteInfo>& records) {
    std::vector<const NoteInfo*> pointers;
    for (const NoteInfo& record : records) {
        pointers.push_back(&record);
    }
    return pointers;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The fixed layout of a written line: digits everywhere but the separators.
void CheckLine(const char* line) {
    static const char LAYOUT[] = "# ####-##-## ##:##:## ####-##-## ##:##:##\n";
    static_assert(sizeof LAYOUT - 1 == IndexFile::LINE_LENGTH, "a line is 42 bytes");
    for (int i = 0; i < IndexFile::LINE_LENGTH; ++i) {
        FUZZ_CHECK(LAYOUT[i] == '#' ? IsDigit(line[i]) : line[i] == LAYOUT[i]);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Not copied: a read past the input's end is one past the fuzzer's buffer.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const IndexFile::Contents contents = IndexFile::Parse(bytes, IndexFile::MAX_NOTE_COUNT);
    FUZZ_CHECK(contents.hasCount == (size >= 4));
    const std::size_t lines = size > IndexFile::HEADER_LENGTH
                                  ? (size - IndexFile::HEADER_LENGTH + 1) / IndexFile::LINE_LENGTH
                                  : 0;
    FUZZ_CHECK(contents.linesAvailable == static_cast<int>(lines));
    FUZZ_CHECK(contents.records.size() == lines);

    // A smaller limit, such as the stored count, reads the same first records.
    const IndexFile::Contents limited = IndexFile::Parse(bytes, contents.count);
    FUZZ_CHECK(limited.records.size() ==
               static_cast<std::size_t>(std::max(0, std::min<int>(contents.count, lines))));
    for (std::size_t i = 0; i < limited.records.size(); ++i) {
        FUZZ_CHECK(limited.records[i].IsSameAs(contents.records[i]));
    }
    if (!contents.hasCount) {
        return 0;
    }

    const QByteArray written = IndexFile::Serialize(contents.count, Pointers(contents.records));
    FUZZ_CHECK(static_cast<std::size_t>(written.size()) ==
               IndexFile::HEADER_LENGTH + lines * IndexFile::LINE_LENGTH);
    FUZZ_CHECK(written.left(4) == bytes.left(4));
    FUZZ_CHECK(written[4] == '\n');
    for (std::size_t i = 0; i < lines; ++i) {
        CheckLine(written.constData() + IndexFile::HEADER_LENGTH + i * IndexFile::LINE_LENGTH);
    }

    const IndexFile::Contents again = IndexFile::Parse(written, IndexFile::MAX_NOTE_COUNT);
    FUZZ_CHECK(again.hasCount && again.count == contents.count);
    FUZZ_CHECK(again.records.size() == lines);
    for (std::size_t i = 0; i < lines; ++i) {
        FUZZ_CHECK(again.records[i].IsSameAs(contents.records[i]));
    }
    FUZZ_CHECK(IndexFile::Serialize(again.count, Pointers(again.records)) == written);
    return 0;
}
