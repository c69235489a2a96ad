// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteIdFile.h"

#include <QList>
#include <algorithm>
#include <cstring>

#include "FileError.h"
#include "IndexFile.h"
#include "StoreFiles.h"
#include "Xxh64.h"

// Builds, parses and stores the file that ties note ids to the exact bytes of an index. On the way
// out, Compose lays out the whole text in memory, Write stores it, and WriteWithIndex runs both
// before it replaces the index. On the way in, Read fetches the bytes and IdsFor walks them with
// Lines and ReadSlot, then picks the list whose digest equals that of the index at hand. Writer
// and reader must agree to the byte, since the parser refuses a whole file for one odd line.
const QString NoteIdFile::FILE_NAME = QStringLiteral("/note.ids");

namespace {

const QByteArray MAGIC = QByteArrayLiteral("padwick-note-ids 1");

// One list as parsed. ReadSlot may leave it half filled when it returns false, so it counts only
// after true.
struct Slot {
    QByteArray digest;
    NoteIdFile::Ids ids;
};

// The file's lines, read in place: ten thousand notes are read at every
// look at the index.
class Lines {
public:
    // Holds pointers into the array's bytes, so the array must outlive this object and stay
    // unchanged.
    explicit Lines(const QByteArray& file) : at(file.constData()), end(at + file.size()) {}
    bool AtEnd() const { return at == end; }
    // The next line without its newline; false when none is left or the
    // last one has no newline.
    bool Next(const char** line, int* length) {
        const char* newline =
            static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (newline == nullptr) {
            return false;
        }
        *line = at;
        *length = static_cast<int>(newline - at);
        // Just past the newline: AtEnd is true only when the last line was closed by one, and a
        // torn tail leaves bytes over.
        at = newline + 1;
        return true;
    }

private:
    const char* at;
    const char* end;
};

// Reads "<keyword> <digest> <count>[ <form>]" and the ids that follow;
// false on anything else.
bool ReadSlot(Lines& lines, const char* keyword, const Slot* listedAbove, Slot* slot) {
    const char* text = nullptr;
    int length = 0;
    if (!lines.Next(&text, &length)) {
        return false;
    }
    const QList<QByteArray> fields = QByteArray(text, length).split(' ');
    // A null listedAbove means the "index" line, which has three fields; the "previous" line has a
    // fourth, its form.
    const bool previous = listedAbove != nullptr;
    // split keeps empty parts, so a doubled or trailing space changes the field count and is
    // refused.
    if (fields.size() != (previous ? 4 : 3) || fields[0] != keyword || fields[1].size() != 16) {
        return false;
    }
    bool ok = false;
    const qlonglong count = fields[2].toLongLong(&ok);
    // Checked before the resize below, so a damaged count cannot ask for memory beyond the index's
    // own limit.
    if (!ok || count < 0 || count > IndexFile::MAX_NOTE_COUNT) {
        return false;
    }
    slot->digest = fields[1];
    if (previous && fields[3] == "prefix") {
        // A longer prefix than the list above would copy past its end.
        if (count > static_cast<qlonglong>(listedAbove->ids.size())) {
            return false;
        }
        slot->ids.assign(listedAbove->ids.begin(), listedAbove->ids.begin() + count);
        return true;
    }
    if (previous && fields[3] != "listed") {
        return false;
    }
    slot->ids.resize(static_cast<std::size_t>(count));
    for (NoteId& id : slot->ids) {
        // The length test must come first: ReadText takes TEXT_LENGTH characters without knowing
        // where the line ends. It also refuses the null id.
        if (!lines.Next(&text, &length) || length != NoteId::TEXT_LENGTH ||
            !NoteId::ReadText(text, &id)) {
            return false;
        }
    }
    return true;
}

void AppendSlot(QByteArray& out, const char* keyword, const QByteArray& digest,
                const NoteIdFile::Ids& ids) {
    out += keyword;
    // No newline yet, because a "previous" line still gets its form.
    out += ' ' + digest + ' ' + QByteArray::number(static_cast<qulonglong>(ids.size()));
}

void AppendIds(QByteArray& out, const NoteIdFile::Ids& ids) {
    const qsizetype start = out.size();
    out.resize(start + static_cast<qsizetype>(ids.size()) * (NoteId::TEXT_LENGTH + 1));
    // Taken after the resize, which may move the buffer. Each id fills 33 bytes, 32 digits and a
    // newline, so two ids add 66.
    char* at = out.data() + start;
    for (const NoteId& id : ids) {
        id.WriteText(at);
        at[NoteId::TEXT_LENGTH] = '\n';
        at += NoteId::TEXT_LENGTH + 1;
    }
}

// The id lines of the index list of `file`, an id file Compose made, when
// it lists `count` ids; null otherwise.
const char* IdLinesOf(const QByteArray& file, std::size_t count) {
    const char* at = file.constData();
    const char* end = at + file.size();
    // Skips the first line and the "index" line; the ids start on the third.
    for (int line = 0; line < 2; ++line) {
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (at == nullptr) {
            return nullptr;
        }
        ++at;
    }
    // Only the length is checked here; Compose has already compared the ids themselves.
    const auto length = count * (NoteId::TEXT_LENGTH + 1);
    return static_cast<std::size_t>(end - at) >= length ? at : nullptr;
}

}  // namespace

QByteArray NoteIdFile::DigestOf(const QByteArray& index) {
    Xxh64 hash;
    hash.Add(index.constData(), static_cast<std::size_t>(index.size()));
    // number() drops leading zeros, but ReadSlot wants exactly 16 digits: 0xab becomes fourteen
    // zeros and "ab".
    return QByteArray::number(static_cast<qulonglong>(hash.Digest()), 16).rightJustified(16, '0');
}

std::optional<NoteIdFile::Ids> NoteIdFile::IdsFor(const QByteArray& file, const QByteArray& index) {
    Lines lines(file);
    const char* text = nullptr;
    int length = 0;
    if (!lines.Next(&text, &length) || QByteArray(text, length) != MAGIC) {
        return std::nullopt;
    }
    Slot current;
    if (!ReadSlot(lines, "index", nullptr, &current)) {
        return std::nullopt;
    }
    Slot previous;
    // A file that ends after the index list is valid: Compose writes no second list when the
    // previous ids are unknown.
    const bool hasPrevious = !lines.AtEnd();
    // A torn file (every line ends in a newline) or anything after the
    // previous list is not the file this program writes.
    if (hasPrevious && (!ReadSlot(lines, "previous", &current, &previous) || !lines.AtEnd())) {
        return std::nullopt;
    }
    const QByteArray digest = DigestOf(index);
    // Both lists may belong to the same bytes (a move among notes whose
    // records are alike): the one written last is the one that holds.
    if (current.digest == digest) {
        return current.ids;
    }
    if (hasPrevious && previous.digest == digest) {
        return previous.ids;
    }
    return std::nullopt;
}

QByteArray NoteIdFile::Compose(const QByteArray& index, const Ids& ids,
                               const QByteArray& previousIndex,
                               const std::optional<Ids>& previousIds, const KnownDigests& known) {
    QByteArray out;
    out.reserve(static_cast<qsizetype>(128 + (ids.size() + 1) * (NoteId::TEXT_LENGTH + 1)));
    out += MAGIC + '\n';
    // A digest handed in is used unchecked; it must be that of these very bytes, or IdsFor will
    // not find the ids.
    AppendSlot(out, "index", known.index.isEmpty() ? DigestOf(index) : known.index, ids);
    out += '\n';
    const char* composedLines = known.composedIds && *known.composedIds == ids
                                    ? IdLinesOf(known.composed, ids.size())
                                    : nullptr;
    if (composedLines) {
        out.append(composedLines, static_cast<qsizetype>(ids.size()) * (NoteId::TEXT_LENGTH + 1));
    } else {
        AppendIds(out, ids);
    }
    if (!previousIds) {
        return out;
    }
    AppendSlot(out, "previous", known.previous.isEmpty() ? DigestOf(previousIndex) : known.previous,
               *previousIds);
    // The size test guards std::equal, which would otherwise run past the end of ids. Adding C to
    // A B gives "2 prefix"; removing B from A B C gives "3 listed" with its three lines. An empty
    // previous list is a prefix too.
    const bool prefix = previousIds->size() <= ids.size() &&
                        std::equal(previousIds->begin(), previousIds->end(), ids.begin());
    if (prefix) {
        out += " prefix\n";
        return out;
    }
    out += " listed\n";
    AppendIds(out, *previousIds);
    return out;
}

QByteArray NoteIdFile::Read(const QString& folder) {
    QByteArray file;
    Read(folder, file);
    return file;
}

void NoteIdFile::Read(const QString& folder, QByteArray& into) {
    try {
        // Two lists of the most notes an index may hold, and their lines.
        StoreFiles::ReadAll(folder + FILE_NAME,
                            2 * (static_cast<std::size_t>(IndexFile::MAX_NOTE_COUNT) + 2) * 128,
                            into);
    } catch (const FileError&) {
        // Drops what `into` held before, so ids of an earlier read are not mistaken for this
        // folder's.
        into = QByteArray();
    }
}

void NoteIdFile::Write(const QString& folder, const QByteArray& file) {
    StoreFiles::WriteAtomically(folder + FILE_NAME,
                                {{file.constData(), static_cast<std::size_t>(file.size())}});
}

QByteArray NoteIdFile::WriteWithIndex(const QString& folder, const QString& indexPath,
                                      const QByteArray& index, const Ids& ids,
                                      const QByteArray& previousIndex,
                                      const std::optional<Ids>& previousIds,
                                      const KnownDigests& known) {
    const QByteArray file = Compose(index, ids, previousIndex, previousIds, known);
    try {
        Write(folder, file);
    } catch (const FileError& error) {
        // Keeps the operation and system error but swaps the path for the index's.
        throw FileError(error.Operation(), indexPath, error.ErrorNumber(), error.SystemText());
    }
    // Must stay after the id file. If this throws, the old index remains and its ids come from the
    // "previous" list, which exists only if previousIds was given.
    StoreFiles::WriteAtomically(indexPath,
                                {{index.constData(), static_cast<std::size_t>(index.size())}});
    return file;
}

NoteIdFile::Ids NoteIdFile::Fresh(std::size_t count) {
    Ids ids;
    ids.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Random never returns the null id, which ReadSlot would refuse on the next read.
        ids.push_back(NoteId::Random());
    }
    return ids;
}
