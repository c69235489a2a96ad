// SPDX-License-Identifier: GPL-3.0-or-later
// The collection's side of a data folder shared between machines: the
// conflict copies a file synchroniser leaves are merged into the notes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QFileInfo>

#include "ConflictCopy.h"
#include "FileError.h"
#include "IndexFile.h"
#include "IndexLock.h"
#include "NoteBook.h"
#include "NoteIdFile.h"
#include "PageFingerprint.h"
#include "RenumberJournal.h"
#include "StoreFiles.h"
#include "SyncConflictPlan.h"

namespace {

const QString INDEX_NAME = QStringLiteral("note.info");
const QString IDS_NAME = QStringLiteral("note.ids");

struct Copies {
    QStringList index;
    QStringList ids;
    std::vector<SyncConflictPlan::PageCopy> pages;
    bool Any() const { return !index.isEmpty() || !ids.isEmpty() || !pages.empty(); }
};

Copies FindCopies(const QString& folder) {
    // One listing for all: a folder of notes holds thousands of names.
    const QStringList names =
        StoreFiles::FileNames(folder, QDir::Files | QDir::Hidden | QDir::System);
    Copies copies;
    copies.index = ConflictCopy::FindAmong(names, {INDEX_NAME});
    copies.ids = ConflictCopy::FindAmong(names, {IDS_NAME});
    QStringList pageOriginals;
    const QString slash = QStringLiteral("/");
    for (const QString& name : names) {
        const std::optional<QString> original = ConflictCopy::OriginalName(name);
        // A page's copies are looked for only where one of them is a file
        // (a link to one included), not a pipe, a socket or a broken link.
        if (original && SyncConflictPlan::PlaceOf(*original) >= 0 &&
            !pageOriginals.contains(*original) && QFileInfo(folder + slash + name).isFile()) {
            pageOriginals.append(*original);
        }
    }
    for (const QString& name : ConflictCopy::FindAmong(names, pageOriginals)) {
        copies.pages.push_back({name, SyncConflictPlan::PlaceOf(
                                          ConflictCopy::OriginalName(name).value_or(QString()))});
    }
    return copies;
}

QString NoteList(const std::vector<int>& numbers) {
    QStringList texts;
    for (int number : numbers) {
        texts.append(QString::number(number));
    }
    if (texts.size() == 1) {
        return QStringLiteral("note %1 was").arg(texts[0]);
    }
    const QString last = texts.takeLast();
    return QStringLiteral("notes %1 and %2 were").arg(texts.join(QStringLiteral(", ")), last);
}

}  // namespace

namespace {

// Renames `from` over `to` in one step, and makes the rename durable.
void ReplacePage(const QString& from, const QString& to) {
    if (::rename(StoreFiles::Encode(from).constData(), StoreFiles::Encode(to).constData()) != 0) {
        throw FileError(QStringLiteral("rename"), from, errno);
    }
    const QString folder = to.left(to.lastIndexOf(QLatin1Char('/')));
    const int fd =
        ::open(StoreFiles::Encode(folder.isEmpty() ? QStringLiteral("/") : folder).constData(),
               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

bool NoteBook::AdoptPagesMovedAway() {
    if (!layoutOwner || !indexRead || !StoreFiles::IsFolder(savePath)) {
        return false;
    }
    const std::vector<std::vector<RenumberJournal::DoneMove>> done =
        RenumberJournal::DoneRenumberings(savePath);
    if (done.empty()) {
        return false;
    }
    const QString slash = QStringLiteral("/");
    // The note whose page the last renumbering here moved away from `name`:
    // where its page is now (empty: deleted), what it held then, and what
    // that renumbering moved into `name` in its place (empty: nothing).
    struct Left {
        bool found = false;
        QString now;
        QByteArray fingerprint;
        QByteArray movedIn;
    };
    const auto leftFrom = [&done](const QString& name) {
        Left left;
        std::size_t first = done.size();
        for (std::size_t r = done.size(); r-- > 0 && first == done.size();) {
            for (const RenumberJournal::DoneMove& move : done[r]) {
                if (move.from == name) {
                    first = r;
                    left.fingerprint = move.fingerprint;
                }
            }
        }
        if (first == done.size()) {
            return left;
        }
        left.found = true;
        for (const RenumberJournal::DoneMove& move : done[first]) {
            if (move.to == name) {
                left.movedIn = move.fingerprint;
            }
        }
        left.now = name;
        for (std::size_t r = first; r < done.size() && !left.now.isEmpty(); ++r) {
            for (const RenumberJournal::DoneMove& move : done[r]) {
                if (move.from == left.now) {
                    left.now = move.to;
                    break;
                }
            }
        }
        return left;
    };
    // Gives the other machine's page `path` of the note that left its name
    // to that note: as its newer page when it did not change here since
    // (true), or as a conflict copy beside it (false, or when `settledOnly`
    // nothing).
    const auto giveBack = [&](const QString& path, const Left& left, bool settledOnly) {
        const int notePlace = SyncConflictPlan::PlaceOf(left.now);
        const bool there = notePlace >= 0 && notePlace < count;
        if (there && PageFingerprint::Of(savePath + slash + left.now) == left.fingerprint) {
            ReplacePage(path, savePath + slash + left.now);
            return true;
        }
        if (settledOnly) {
            return false;
        }
        // Changed on both machines, or deleted here: kept as a note of its
        // own, after the note it was (at the end when deleted).
        StoreFiles::Rename(path, savePath + slash +
                                     ConflictCopy::MadeHere(
                                         SyncConflictPlan::PageName(there ? notePlace : count)));
        return true;
    };
    bool moved = false;
    try {
        IndexLock lock(savePath);
        // Past the notes: the other machine changed a page this machine moved
        // away (or deleted), and the change beat the removal.
        for (int place = count;; ++place) {
            const QString name = SyncConflictPlan::PageName(place);
            const QString path = savePath + slash + name;
            if (!StoreFiles::Exists(path)) {
                break;
            }
            const Left left = leftFrom(name);
            if (!left.found || PageFingerprint::Of(path) == left.fingerprint) {
                continue;  // not a note of this machine, or nothing new in it
            }
            giveBack(path, left, false);
            moved = true;
        }
        // Among the notes: the other machine's change beat this machine's
        // rename into the same name, and this machine's page is the conflict
        // copy. Each goes back where it belongs; a change whose note's page
        // is itself still another's waits for that one first.
        std::vector<SyncConflictPlan::PageCopy> copies = FindCopies(savePath).pages;
        const auto pass = [&](bool settledOnly) {
            bool progress = false;
            for (auto copy = copies.begin(); copy != copies.end();) {
                const QString name = SyncConflictPlan::PageName(copy->place);
                const QString path = savePath + slash + name;
                const Left left = leftFrom(name);
                const QString copyPath = savePath + slash + copy->name;
                if (copy->place >= count || !left.found || left.movedIn.isEmpty() ||
                    !StoreFiles::Exists(path) || PageFingerprint::Of(copyPath) != left.movedIn) {
                    copy = copies.erase(copy);
                    continue;
                }
                if (!giveBack(path, left, settledOnly)) {
                    ++copy;
                    continue;
                }
                StoreFiles::Rename(copyPath, path);
                progress = true;
                copy = copies.erase(copy);
            }
            moved = moved || progress;
            return progress;
        };
        while (pass(true)) {
        }
        pass(false);
    } catch (const FileError& error) {
        Say(error.Message());
    }
    return moved;
}

bool NoteBook::IndexChangedOnDisk() const {
    return FileStamp::Of(IndexPath()) != indexStamp;
}

bool NoteBook::TakeInDiskChanges() {
    if (!indexRead) {
        return false;
    }
    if (IndexChangedOnDisk()) {
        if (page && page->IsDirty() && !SaveCurrent()) {
            return false;
        }
        const NoteId shown = IdAt(current);
        ReadIndex();
        const int at = PositionOf(shown);
        current = at >= 0 ? at : std::min(current, count - 1);
        // The note may have another number now.
        pageNote = -1;
        LoadCurrent();
        return true;
    }
    const FileStamp pageNow = pageNote >= 0 ? FileStamp::Of(PagePath(pageNote)) : FileStamp();
    if (page && !page->IsDirty() && pageNote >= 0 && pageNow.Exists() && pageNow != pageStamp) {
        // Nothing here to lose: the note shows the other machine's ink. (A
        // page with changes keeps them; its file is set aside when it is
        // saved, see SetChangedPageAside.)
        LoadCurrent();
        return true;
    }
    return false;
}

bool NoteBook::HasSyncConflicts() const {
    return FindCopies(savePath).Any();
}

QString NoteBook::MergeSyncConflicts() {
    if (!layoutOwner || !StoreFiles::IsFolder(savePath) || !FindCopies(savePath).Any()) {
        return QString();
    }
    if (page && page->IsDirty() && !SaveCurrent()) {
        return QString();
    }
    const NoteId shown = IdAt(current);
    // The other machine's changes that came through whole are taken in
    // first: this collection's own order would otherwise be written over them.
    if (!ReadIndex() || !indexRead) {
        return QString();
    }
    const QString slash = QStringLiteral("/");
    std::vector<SyncConflictPlan::Added> added;
    std::vector<std::size_t> placing;
    std::vector<NoteId> appended;
    QStringList unread;
    Copies copies;
    try {
        renumberLock = std::make_unique<IndexLock>(savePath);
        copies = FindCopies(savePath);
        std::vector<QByteArray> idFiles;
        for (const QString& name : copies.ids) {
            try {
                idFiles.push_back(StoreFiles::ReadAll(savePath + slash + name, 64 * 1024 * 1024));
            } catch (const FileError&) {
                // Without it the notes of its index are taken by their place.
            }
        }
        idFiles.push_back(NoteIdFile::Read(savePath));
        std::vector<SyncConflictPlan::IndexCopy> indexCopies;
        QStringList merged;
        for (const QString& name : copies.index) {
            QByteArray bytes;
            try {
                bytes = StoreFiles::ReadAll(savePath + slash + name, IndexFile::MaxFileLength());
            } catch (const FileError& error) {
                unread.append(error.Message());
                continue;
            }
            const IndexFile::Contents contents = IndexFile::Parse(bytes, IndexFile::MAX_NOTE_COUNT);
            if (!IndexMerge::IsUsable(contents)) {
                // Never removed unread: the user may still want it.
                unread.append(QStringLiteral("\"%1\" is damaged").arg(savePath + slash + name));
                continue;
            }
            SyncConflictPlan::IndexCopy copy;
            copy.records.assign(contents.records.begin(),
                                contents.records.begin() + std::max(contents.count, 1));
            for (const QByteArray& file : idFiles) {
                copy.ids = NoteIdFile::IdsFor(file, bytes);
                if (copy.ids) {
                    break;
                }
            }
            indexCopies.push_back(std::move(copy));
            merged.append(name);
        }
        copies.index = merged;
        std::vector<NoteId> ids;
        std::vector<NoteInfo> held;
        for (int i = 0; i < count; ++i) {
            ids.push_back(records[static_cast<std::size_t>(i)].id);
            held.push_back(*records[static_cast<std::size_t>(i)].record);
        }
        const SyncConflictPlan::Result plan = SyncConflictPlan::Make(
            ids, held, indexCopies, copies.pages,
            [this](int place) { return StoreFiles::Exists(PagePath(place)); });
        for (int i = 0; i < count; ++i) {
            *records[static_cast<std::size_t>(i)].record =
                plan.records[static_cast<std::size_t>(i)];
        }
        // Appended in turn; each one's ink is brought to its file name first,
        // so that a kill in between leaves the ink in a page file past the
        // count, which is kept.
        for (const SyncConflictPlan::Added& note : plan.added) {
            const int place = count;
            if (!note.pageFrom.isEmpty() && savePath + slash + note.pageFrom != PagePath(place)) {
                if (StoreFiles::Exists(PagePath(place))) {
                    SetOrphanAside(place);
                }
                StoreFiles::Rename(savePath + slash + note.pageFrom, PagePath(place));
            }
            count = place + 1;
            ResizeRecords();
            Entry& entry = records[static_cast<std::size_t>(place)];
            entry.id = note.id;
            *entry.record = note.record;
            entry.stored = NoteInfo();
            entry.storedPosition = -1;
            appended.push_back(note.id);
        }
        added = plan.added;
        placing = plan.placing;
        if (!SyncIndex(nullptr)) {
            // The copies stay for the next try; the ink brought in is in its
            // page files.
            EndRenumbering();
            return QString();
        }
        for (const QStringList* names : {&copies.index, &copies.ids}) {
            for (const QString& name : *names) {
                ::unlink(StoreFiles::Encode(savePath + slash + name).constData());
            }
        }
    } catch (const FileError& error) {
        unread.append(error.Message());
    }
    EndRenumbering();

    // Each added note goes right after the note it followed.
    for (std::size_t index : placing) {
        const SyncConflictPlan::Added& note = added[index];
        const int at = PositionOf(note.id);
        if (at < 0) {
            continue;
        }
        int target = 0;
        if (!note.after.IsNull() && PositionOf(note.after) >= 0) {
            const int after = PositionOf(note.after);
            target = after < at ? after + 1 : after;
        }
        if (target != at) {
            current = at;
            pageNote = -1;
            MoveCurrent(target);
        }
    }
    std::vector<int> keptTwice;
    for (const SyncConflictPlan::Added& note : added) {
        if (note.keptTwice && PositionOf(note.id) >= 0) {
            const int original = note.after.IsNull() ? -1 : PositionOf(note.after);
            keptTwice.push_back((original >= 0 ? original : PositionOf(note.id)) + 1);
        }
    }
    std::sort(keptTwice.begin(), keptTwice.end());
    const int shownNow = PositionOf(shown);
    current = shownNow >= 0 ? shownNow : std::min(current, count - 1);
    pageNote = -1;
    LoadCurrent();

    QString text;
    if (!added.empty() || !copies.index.isEmpty() || !copies.ids.isEmpty()) {
        text = keptTwice.empty()
                   ? QStringLiteral("Notes changed on two machines were merged.")
                   : QStringLiteral("Notes changed on two machines were merged: %1 kept twice.")
                         .arg(NoteList(keptTwice));
    }
    for (const QString& problem : unread) {
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) + problem;
    }
    return text;
}
