// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteIdFile.h"

#include <QList>

#include "FileError.h"
#include "IndexFile.h"
#include "StoreFiles.h"
#include "Xxh64.h"

const QString NoteIdFile::FILE_NAME = QStringLiteral("/note.ids");

namespace {

const QByteArray MAGIC = QByteArrayLiteral("padwick-note-ids 1");

QByteArray DigestOf(const QByteArray& index) {
    Xxh64 hash;
    hash.Add(index.constData(), static_cast<std::size_t>(index.size()));
    return QByteArray::number(static_cast<qulonglong>(hash.Digest()), 16).rightJustified(16, '0');
}

struct Slot {
    QByteArray digest;
    NoteIdFile::Ids ids;
};

// Reads "<keyword> <digest> <count>[ <form>]" and the ids that follow from
// `lines` at `at`; false on anything else.
bool ReadSlot(const QList<QByteArray>& lines, int& at, const char* keyword, const Slot* listedAbove,
              Slot* slot) {
    if (at >= lines.size()) {
        return false;
    }
    const QList<QByteArray> fields = lines[at++].split(' ');
    const bool previous = listedAbove != nullptr;
    if (fields.size() != (previous ? 4 : 3) || fields[0] != keyword || fields[1].size() != 16) {
        return false;
    }
    bool ok = false;
    const qlonglong count = fields[2].toLongLong(&ok);
    if (!ok || count < 0 || count > IndexFile::MAX_NOTE_COUNT) {
        return false;
    }
    slot->digest = fields[1];
    if (previous && fields[3] == "prefix") {
        if (count > static_cast<qlonglong>(listedAbove->ids.size())) {
            return false;
        }
        slot->ids.assign(listedAbove->ids.begin(), listedAbove->ids.begin() + count);
        return true;
    }
    if (previous && fields[3] != "listed") {
        return false;
    }
    if (lines.size() - at < count) {
        return false;
    }
    slot->ids.reserve(static_cast<std::size_t>(count));
    for (qlonglong i = 0; i < count; ++i) {
        const std::optional<NoteId> id = NoteId::FromText(lines[at++]);
        if (!id) {
            return false;
        }
        slot->ids.push_back(*id);
    }
    return true;
}

void AppendSlot(QByteArray& out, const char* keyword, const QByteArray& digest,
                const NoteIdFile::Ids& ids) {
    out += keyword;
    out += ' ' + digest + ' ' + QByteArray::number(static_cast<qulonglong>(ids.size()));
}

}  // namespace

std::optional<NoteIdFile::Ids> NoteIdFile::IdsFor(const QByteArray& file, const QByteArray& index) {
    if (file.isEmpty()) {
        return std::nullopt;
    }
    QList<QByteArray> lines = file.split('\n');
    if (lines.isEmpty() || lines.takeLast() != QByteArray() || lines.value(0) != MAGIC) {
        return std::nullopt;  // torn or foreign: every line ends in a newline
    }
    int at = 1;
    Slot current;
    if (!ReadSlot(lines, at, "index", nullptr, &current)) {
        return std::nullopt;
    }
    const QByteArray digest = DigestOf(index);
    Slot previous;
    const bool hasPrevious = at < lines.size();
    if (hasPrevious &&
        (!ReadSlot(lines, at, "previous", &current, &previous) || at != lines.size())) {
        return std::nullopt;
    }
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
                               const std::optional<Ids>& previousIds) {
    QByteArray out;
    out.reserve(static_cast<int>(64 + (ids.size() + 2) * (NoteId::TEXT_LENGTH + 1)));
    out += MAGIC + '\n';
    AppendSlot(out, "index", DigestOf(index), ids);
    out += '\n';
    for (const NoteId& id : ids) {
        out += id.Text() + '\n';
    }
    if (!previousIds) {
        return out;
    }
    AppendSlot(out, "previous", DigestOf(previousIndex), *previousIds);
    const bool prefix = previousIds->size() <= ids.size() &&
                        std::equal(previousIds->begin(), previousIds->end(), ids.begin());
    if (prefix) {
        out += " prefix\n";
        return out;
    }
    out += " listed\n";
    for (const NoteId& id : *previousIds) {
        out += id.Text() + '\n';
    }
    return out;
}

QByteArray NoteIdFile::Read(const QString& folder) {
    try {
        // Two lists of the most notes an index may hold, and their lines.
        return StoreFiles::ReadAll(
            folder + FILE_NAME,
            2 * (static_cast<std::size_t>(IndexFile::MAX_NOTE_COUNT) + 2) * 128);
    } catch (const FileError&) {
        return QByteArray();
    }
}

void NoteIdFile::Write(const QString& folder, const QByteArray& file) {
    StoreFiles::WriteAtomically(folder + FILE_NAME,
                                {{file.constData(), static_cast<std::size_t>(file.size())}});
}

void NoteIdFile::WriteWithIndex(const QString& folder, const QString& indexPath,
                                const QByteArray& index, const Ids& ids,
                                const QByteArray& previousIndex,
                                const std::optional<Ids>& previousIds) {
    try {
        Write(folder, Compose(index, ids, previousIndex, previousIds));
    } catch (const FileError& error) {
        throw FileError(error.Operation(), indexPath, error.ErrorNumber(), error.SystemText());
    }
    StoreFiles::WriteAtomically(indexPath,
                                {{index.constData(), static_cast<std::size_t>(index.size())}});
}

NoteIdFile::Ids NoteIdFile::Fresh(std::size_t count) {
    Ids ids;
    ids.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        ids.push_back(NoteId::Random());
    }
    return ids;
}
