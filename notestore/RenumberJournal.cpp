// SPDX-License-Identifier: GPL-3.0-or-later
#include "RenumberJournal.h"

#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>

#include "FileError.h"
#include "IndexFile.h"
#include "IndexLock.h"
#include "MachineLocalFiles.h"
#include "NoteBook.h"
#include "NoteIdFile.h"
#include "PageFingerprint.h"
#include "PageShuffle.h"
#include "StoreFiles.h"

// Keeps a text record that lets a half-done renumbering of notes be finished after a kill. Write
// puts down the new index, each note's old state and the page moves before any page is renamed.
// Recover compares the recorded page fingerprints with the files present, carries out the steps
// still open, then writes the index under the lock, merged with the one on the disk where that
// still has the old order. Remove ends a record; KeepAsDone first copies its page lines to a
// history that DoneRenumberings reads back. Each line is a keyword and its fields, parted by
// single spaces.
QString RenumberJournal::PathFor(const QString& folder) {
    return MachineLocalFiles::PathFor(folder, MachineLocalFiles::RENUMBER_NAME);
}

namespace {

QString NameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Names from the record are joined to the folder and then renamed or removed, so only bare page
// names pass: notefile12.dat does, ../notefile12.dat and notefile.dat do not.
bool IsPageName(const QString& name) {
    static const QRegularExpression pageName(
        QStringLiteral("^(?:notefile\\d+\\.dat|notetemp\\.dat)$"));
    return pageName.match(name).hasMatch();
}

// What the record says the notes were when the change began.
struct Before {
    // True once both the generation and the stored count were read; without them IndexToWrite does
    // not merge.
    bool known = false;
    std::int32_t storedCount = -1;
    std::int64_t generation = -1;
    std::vector<std::pair<int, NoteInfo>> stored;  // position and record
    // Runs parallel to stored: entry i of both comes from the same held line.
    std::vector<NoteId> ids;                       // the notes in the new order
};

// Fills the outputs line by line, so on false they may hold part of a record and must not be used.
// An unknown keyword or a wrong number of fields refuses the whole record, since carrying out only
// the part understood could misplace notes.
bool Parse(const QByteArray& text, std::vector<PageShuffle::Wanted>* pages, QByteArray* index,
           Before* before) {
    const QList<QByteArray> lines = text.split('\n');
    bool hasIndex = false;
    bool hasGeneration = false;
    bool hasStored = false;
    for (const QByteArray& line : lines) {
        // The text ends with a newline, so the split yields an empty last piece.
        if (line.isEmpty()) {
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        bool ok = true;
        if (fields[0] == "index" && fields.size() == 2) {
            *index = QByteArray::fromHex(fields[1]);
            hasIndex = true;
        } else if (fields[0] == "generation" && fields.size() == 2) {
            before->generation = fields[1].toLongLong(&ok);
            // A number that does not parse leaves the earlier state unknown but does not refuse
            // the record: the pages and the index can still be used.
            hasGeneration = ok;
        } else if (fields[0] == "stored" && fields.size() == 2) {
            before->storedCount = fields[1].toInt(&ok);
            hasStored = ok;
        } else if (fields[0] == "held" && fields.size() == 4) {
            const int position = fields[1].toInt(&ok);
            const QByteArray record = QByteArray::fromHex(fields[2]);
            const std::optional<NoteId> id = NoteId::FromText(fields[3]);
            // The length is checked before ParseLine, which gets a bare pointer and cannot see
            // where the record ends.
            if (!ok || record.size() != IndexFile::LINE_LENGTH || !id) {
                return false;
            }
            before->stored.emplace_back(position, IndexFile::ParseLine(record.constData()));
            before->ids.push_back(*id);
        } else if (fields[0] == "page" && (fields.size() == 4 || fields.size() == 3)) {
            PageShuffle::Wanted page;
            page.content = fields[1];
            page.from = QString::fromUtf8(fields[2]);
            // Three fields mean a removal: "page F notefile3.dat" has no new name, while "page F
            // notefile4.dat notefile3.dat" is a move.
            page.to = fields.size() == 4 ? QString::fromUtf8(fields[3]) : QString();
            if (!IsPageName(page.from) || (!page.to.isEmpty() && !IsPageName(page.to))) {
                return false;
            }
            pages->push_back(page);
        } else {
            return false;
        }
    }
    before->known = hasGeneration && hasStored;
    return hasIndex;
}

// The recorded index with the other program's changes to the old order laid
// over it, when the index on the disk still holds that order; else the
// recorded index as it is. With the ids of its lines.
std::pair<QByteArray, std::vector<NoteId>> IndexToWrite(const QString& folder,
                                                        const QByteArray& recorded,
                                                        const Before& before,
                                                        const QByteArray& disk) {
    const IndexFile::Contents planned = IndexFile::Parse(recorded, IndexFile::MAX_NOTE_COUNT);
    std::vector<NoteId> plannedIds = before.ids;
    // Each record of the index needs an id: with 5 records and ids for 3, the last 2 get fresh
    // ones.
    if (plannedIds.size() < planned.records.size()) {
        const NoteIdFile::Ids more = NoteIdFile::Fresh(planned.records.size() - plannedIds.size());
        plannedIds.insert(plannedIds.end(), more.begin(), more.end());
    }
    // A merge needs the generation on the disk to equal the recorded one, which shows that the old
    // order is still there, and one held entry for each planned record, as the loops below use the
    // same i for both. A null disk means the index could not be read; an empty file is not null.
    if (!before.known || before.generation < 0 || disk.isNull() ||
        NoteBook::ReadLayoutGeneration(NoteBook::LayoutPathFor(folder)) != before.generation ||
        !planned.hasCount || planned.records.size() != before.stored.size()) {
        return {recorded, plannedIds};
    }
    const IndexFile::Contents onDisk = IndexFile::Parse(disk, IndexFile::MAX_NOTE_COUNT);
    // The old order is on the disk: its ids are those written with it, or,
    // when none were, those its positions had when the change began.
    std::vector<NoteId> diskIds;
    // An id list shorter than the index cannot name each of its records, so it is passed over like
    // a missing one.
    if (const auto written = NoteIdFile::IdsFor(NoteIdFile::Read(folder), disk);
        written && written->size() >= onDisk.records.size()) {
        diskIds = *written;
    } else {
        diskIds = NoteIdFile::Fresh(onDisk.records.size());
        // Carries the known ids back to the old places: if the first note of the new order was
        // stored at position 2, diskIds[2] gets plannedIds[0], and the merge can match the two.
        // Positions that no held entry names keep their fresh ids, and a position outside the
        // index on the disk is skipped.
        for (std::size_t i = 0; i < before.stored.size(); ++i) {
            const int position = before.stored[i].first;
            if (position >= 0 && position < static_cast<int>(diskIds.size())) {
                diskIds[static_cast<std::size_t>(position)] = plannedIds[i];
            }
        }
    }
    std::vector<IndexMerge::Held> held;
    held.reserve(planned.records.size());
    for (std::size_t i = 0; i < planned.records.size(); ++i) {
        held.push_back(
            {plannedIds[i], planned.records[i], before.stored[i].second, before.stored[i].first});
    }
    const IndexMerge::Result merged =
        IndexMerge::Merge(held, planned.count, before.storedCount, onDisk, diskIds, true);
    if (!merged.write) {
        return {recorded, plannedIds};
    }
    // These pointers lead into merged.records, so merged has to outlive the Serialize call below.
    std::vector<const NoteInfo*> out;
    out.reserve(merged.records.size());
    for (const NoteInfo& record : merged.records) {
        out.push_back(&record);
    }
    return {IndexFile::Serialize(merged.count, out), merged.ids};
}

}  // namespace

// Has to run before the first rename, as each page is fingerprinted here under its old name. The
// held lines follow the order of the index records, which lets IndexToWrite pair the two by
// position.
void RenumberJournal::Write(const QString& folder, const std::vector<Move>& moves,
                            const Plan& plan) {
    std::vector<const NoteInfo*> records;
    records.reserve(plan.held.size());
    for (const IndexMerge::Held& held : plan.held) {
        records.push_back(&held.record);
    }
    QByteArray text = "index " + IndexFile::Serialize(plan.count, records).toHex() + '\n';
    text += "generation " + QByteArray::number(static_cast<qlonglong>(plan.generation)) + '\n';
    text += "stored " + QByteArray::number(plan.storedCount) + '\n';
    for (const IndexMerge::Held& held : plan.held) {
        QByteArray line;
        IndexFile::AppendLine(line, held.stored);
        text += "held " + QByteArray::number(held.storedPosition) + ' ' + line.toHex() + ' ' +
                held.id.Text() + '\n';
    }
    for (const Move& move : moves) {
        // A note never written has no file to follow.
        if (!StoreFiles::Exists(move.from)) {
            continue;
        }
        // Only bare names are stored; Recover puts the folder in front of them again.
        text += "page " + PageFingerprint::Of(move.from) + ' ' + NameOf(move.from).toUtf8();
        if (!move.to.isEmpty()) {
            text += ' ' + NameOf(move.to).toUtf8();
        }
        text += '\n';
    }
    StoreFiles::WriteAtomically(PathFor(folder),
                                {{text.constData(), static_cast<std::size_t>(text.size())}});
}

// Saves the history first and removes the record last, so a kill in between still leaves the
// record for Recover. When the record cannot be read, both files stay as they are.
void RenumberJournal::KeepAsDone(const QString& folder) {
    const QString path = PathFor(folder);
    QByteArray text;
    try {
        text = StoreFiles::ReadAll(path, 64 * 1024 * 1024);
    } catch (const FileError&) {
        return;
    }
    // The heading line groups the page lines after it into one renumbering. The index, the ids and
    // the old state are not carried over.
    QByteArray done = "renumbering\n";
    for (const QByteArray& line : text.split('\n')) {
        if (line.startsWith("page ")) {
            done += line + '\n';
        }
    }
    const QString donePath = MachineLocalFiles::PathFor(folder, MachineLocalFiles::DONE_NAME);
    QByteArray kept;
    try {
        kept = StoreFiles::ReadAll(donePath, 64 * 1024 * 1024);
    } catch (const FileError&) {
        kept = QByteArray();
    }
    QList<QByteArray> records = (kept + done).split('\n');
    // Only the last few: the file stays small, and an old name is not
    // taken for a note it no longer names.
    QByteArray all;
    int renumberings = 0;
    // Walks back from the newest line and stops at the heading of the last group to keep, after
    // prepending it, so that the oldest group kept is whole. With DONE_KEPT at 16 and 16 groups
    // already in the file, adding one drops the former first.
    for (auto line = records.crbegin(); line != records.crend(); ++line) {
        if (line->isEmpty()) {
            continue;
        }
        all.prepend(*line + '\n');
        if (*line == "renumbering" && ++renumberings == DONE_KEPT) {
            break;
        }
    }
    try {
        StoreFiles::WriteAtomically(donePath,
                                    {{all.constData(), static_cast<std::size_t>(all.size())}});
    } catch (const FileError&) {
        // Without it, a page brought back under an old name becomes a note of
        // its own rather than finding the note it was.
    }
    // Runs even when the history could not be written: a record left here would be taken for an
    // interrupted change at the next Recover.
    Remove(folder);
}

std::vector<std::vector<RenumberJournal::DoneMove>> RenumberJournal::DoneRenumberings(
    const QString& folder) {
    std::vector<std::vector<DoneMove>> done;
    QByteArray text;
    try {
        text = StoreFiles::ReadAll(MachineLocalFiles::PathFor(folder, MachineLocalFiles::DONE_NAME),
                                   64 * 1024 * 1024);
    } catch (const FileError&) {
        return done;
    }
    for (const QByteArray& line : text.split('\n')) {
        if (line == "renumbering") {
            done.emplace_back();
            continue;
        }
        const QList<QByteArray> fields = line.split(' ');
        // Unlike Parse, this passes over lines it does not understand and keeps the rest. A page
        // line before the first heading belongs to no group and is skipped too.
        if (done.empty() || fields.size() < 3 || fields.size() > 4 || fields[0] != "page") {
            continue;
        }
        DoneMove move{fields[1], QString::fromUtf8(fields[2]),
                      fields.size() == 4 ? QString::fromUtf8(fields[3]) : QString()};
        if (IsPageName(move.from) && (move.to.isEmpty() || IsPageName(move.to))) {
            done.back().push_back(move);
        }
    }
    return done;
}

void RenumberJournal::Remove(const QString& folder) {
    ::unlink(StoreFiles::Encode(PathFor(folder)).constData());
}

// Works in an order that can be taken up again: pages, generation, index with ids, and the record
// last. A kill or a failed step on the way leaves the record in place, and the next call compares
// the files afresh.
bool RenumberJournal::Recover(const QString& folder) {
    // An older version kept the record in the data folder: a renumbering it
    // left half-done is finished all the same.
    QString path = PathFor(folder);
    const QString legacy =
        MachineLocalFiles::LegacyPathFor(folder, MachineLocalFiles::RENUMBER_NAME);
    if (!QFileInfo::exists(path) && QFileInfo::exists(legacy)) {
        // From here on path is the record actually read, so the same file is later set aside or
        // unlinked, wherever it lay.
        path = legacy;
    }
    QByteArray text;
    try {
        text = StoreFiles::ReadAll(path, 64 * 1024 * 1024);
    } catch (const FileError& error) {
        // No record is the usual case: nothing was interrupted. Other read errors go to the
        // caller, as a renumbering may still be open.
        if (error.ErrorNumber() == ENOENT) {
            return false;
        }
        throw;
    }
    std::vector<PageShuffle::Wanted> pages;
    QByteArray index;
    Before before;
    if (!Parse(text, &pages, &index, &before)) {
        // Written atomically, so never torn; one that does not parse (also
        // one of an older version, which named files by their place on the
        // disk) is not ours to act on.
        const QString aside = StoreFiles::SetAside(path);
        throw FileError(
            QStringLiteral("finish the interrupted renumbering of the notes in"), folder, 0,
            QStringLiteral("its record cannot be read; it was kept as \"%1\"").arg(aside));
    }
    const QString slash = QStringLiteral("/");
    // Bare page name to the fingerprint of its content now; other files in the folder are left
    // out.
    std::map<QString, QByteArray> found;
    for (const QString& name : StoreFiles::FileNames(folder, QDir::Files | QDir::Hidden)) {
        if (IsPageName(name)) {
            found[name] = PageFingerprint::Of(folder + slash + name);
        }
    }
    // The first character of TEMP_FILE_NAME is dropped to give a bare name, like the keys of
    // found.
    const PageShuffle::Plan plan = PageShuffle::Work(pages, found, NoteBook::TEMP_FILE_NAME.mid(1));
    // Nothing was moved yet, so the old index still fits the files and only the record has to go.
    if (plan.progress == PageShuffle::Progress::NotBegun) {
        ::unlink(StoreFiles::Encode(path).constData());
        return false;
    }
    if (plan.progress == PageShuffle::Progress::Unmatched) {
        // Applied over other files it would put notes and reminders in the
        // wrong places; the files stay as they are and the record is kept
        // for whoever can tell what happened.
        const QString aside = StoreFiles::SetAside(path);
        throw FileError(QStringLiteral("finish the interrupted renumbering of the notes in"),
                        folder, 0,
                        QStringLiteral("%1, so the page files were left as they are and the "
                                       "record was kept as \"%2\"")
                            .arg(plan.reason, aside));
    }
    // The steps have to run in the order given: Rename refuses a name that is taken, so a name
    // must be freed before another page gets it.
    for (const PageShuffle::Step& step : plan.steps) {
        if (step.to.isEmpty()) {
            StoreFiles::Remove(folder + slash + step.from);
        } else {
            StoreFiles::Rename(folder + slash + step.from, folder + slash + step.to);
        }
    }
    {
        // Held to the end of the block, so that reading the index, merging and writing it are one
        // step for whoever takes the same lock.
        IndexLock lock(folder);
        // The numbering changed since the index was last written: the
        // generation is raised before the index, as every renumbering does.
        const QString layout = NoteBook::LayoutPathFor(folder);
        qlonglong generation = 0;
        try {
            generation = StoreFiles::ReadAll(layout, 32).trimmed().toLongLong();
        } catch (const FileError& error) {
            // A missing layout file counts as generation 0. Any other failure stops here, since
            // going on with 0 would write 1 and could set the generation back.
            if (error.ErrorNumber() != ENOENT) {
                throw;
            }
        }
        QByteArray disk;
        try {
            disk =
                StoreFiles::ReadAll(folder + NoteBook::INDEX_FILE_NAME, IndexFile::MaxFileLength());
        } catch (const FileError&) {
            // Null tells IndexToWrite that there is nothing to merge with, so the recorded index
            // is written as it is.
            disk = QByteArray();
        }
        // A generation of 7 becomes 8; a missing, unparsable or negative one becomes 1.
        const QByteArray raised = QByteArray::number(std::max(generation, 0LL) + 1) + '\n';
        // Has to come before the layout file is written: IndexToWrite compares the generation on
        // the disk with the recorded one, and after the raise they would no longer match.
        const auto [written, ids] = IndexToWrite(folder, index, before, disk);
        StoreFiles::WriteAtomically(
            layout, {{raised.constData(), static_cast<std::size_t>(raised.size())}});
        const std::optional<NoteIdFile::Ids> diskIds =
            disk.isNull() ? std::nullopt : NoteIdFile::IdsFor(NoteIdFile::Read(folder), disk);
        NoteIdFile::WriteWithIndex(folder, folder + NoteBook::INDEX_FILE_NAME, written, ids, disk,
                                   diskIds);
    }
    ::unlink(StoreFiles::Encode(path).constData());
    return true;
}
