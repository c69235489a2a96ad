// SPDX-License-Identifier: GPL-3.0-or-later
#include "NoteBook.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "ConflictCopy.h"
#include "FileError.h"
#include "IndexFile.h"
#include "IndexLock.h"
#include "LocalMinute.h"
#include "MachineLocalFiles.h"
#include "MessagePresenter.h"
#include "NoteIdFile.h"
#include "PageFile.h"
#include "RenumberJournal.h"
#include "RunAtTimeMinute.h"
#include "RunAtTimeService.h"
#include "StaleTemporaries.h"
#include "StoreFiles.h"
#include "WaitCursor.h"

const QString NoteBook::INDEX_FILE_NAME = QStringLiteral("/note.info");
const char NoteBook::PAGE_FILE_PATTERN[] = "/notefile%d.dat";
const QString NoteBook::TEMP_FILE_NAME = QStringLiteral("/notetemp.dat");

namespace {

// The page file open for reading; -1 with `error` (the error number, or 0
// for a file that is not a regular one) and `reason`, the platform's
// description as the open and delete messages quote it, when it cannot be.
int OpenForReading(const QString& path, int& error, QString& reason) {
    try {
        return StoreFiles::OpenForReading(path);
    } catch (const FileError& failure) {
        error = failure.ErrorNumber();
        reason = failure.SystemText().left(1024);
        return -1;
    }
}

// Equal contents; buffers shared by the two compare without a look at
// their bytes (an index is hundreds of kilobytes).
bool SameBytes(const QByteArray& one, const QByteArray& other) {
    return (one.size() == other.size() && one.constData() == other.constData()) || one == other;
}

// `read`, or `known` when it holds the same bytes: then the buffer `read`
// was read into stays its own, to be read into again without fresh pages,
// and the next comparison with `known` compares pointers.
QByteArray KnownCopy(const QByteArray& read, const QByteArray& known) {
    return !read.isNull() && !known.isNull() && SameBytes(read, known) ? known : read;
}

// Two spellings of one existing folder ("a/", "a/../a", a link to "a").
bool IsSameFolder(const QString& one, const QString& other) {
    const QString canonical = QFileInfo(one).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(other).canonicalFilePath();
}

}  // namespace

QString NoteBook::LayoutPathFor(const QString& folder) {
    return MachineLocalFiles::PathFor(folder, MachineLocalFiles::LAYOUT_NAME);
}

std::int64_t NoteBook::ReadLayoutGeneration(const QString& path) {
    QByteArray text;
    try {
        text = StoreFiles::ReadAll(path, 32);
    } catch (const FileError& error) {
        return error.ErrorNumber() == ENOENT ? 0 : -1;
    }
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    return ok && value >= 0 ? value : -1;
}

NoteBook::NoteBook(DrawingContext* /*dc*/, int width, int height, const StoreServices& services)
    : services(services), pageHeight(height), pageWidth(width) {
    ResizeRecords();
}

NoteBook::~NoteBook() {
    if (page && page->IsDirty()) {
        SaveCurrent();
    }
}

QString NoteBook::PagePath(int index) const {
    char name[256];
    std::snprintf(name, sizeof name, PAGE_FILE_PATTERN, index);
    return savePath + QString::fromLatin1(name);
}

QString NoteBook::IdsPath() const {
    return savePath + NoteIdFile::FILE_NAME;
}

void NoteBook::Say(const QString& text) {
    if (renumberLock || holdingMessages) {
        heldMessages.append(text);
        return;
    }
    services.messages->ShowMessage(text, QString());
}

std::optional<NoteIdFile::Ids> NoteBook::StoredIds(const QByteArray& indexBytes) {
    NoteIdFile::Read(savePath, idsScratch);
    const QByteArray file = KnownCopy(idsScratch, idsFileBytes);
    const bool sameIndex = SameBytes(indexBytes, idsIndexBytes);
    if (file.isNull() || !SameBytes(file, idsFileBytes) || !sameIndex) {
        idsFound = NoteIdFile::IdsFor(file, indexBytes);
        if (!sameIndex) {
            idsIndexDigest = QByteArray();
        }
    }
    // The caller's buffers, equal to those kept: the next look at the same
    // buffers compares no bytes.
    idsFileBytes = file;
    idsIndexBytes = indexBytes;
    return idsFound;
}

NoteId NoteBook::IdAt(int index) const {
    return index >= 0 && index < count && index < static_cast<int>(records.size())
               ? records[static_cast<std::size_t>(index)].id
               : NoteId();
}

int NoteBook::PositionOf(const NoteId& id) const {
    const int n = std::min(count, static_cast<int>(records.size()));
    for (int i = 0; i < n; ++i) {
        if (records[static_cast<std::size_t>(i)].id == id) {
            return i;
        }
    }
    return -1;
}

NoteInfo* NoteBook::RecordOf(const NoteId& id) {
    const int position = PositionOf(id);
    return position >= 0 ? records[static_cast<std::size_t>(position)].record.get() : nullptr;
}

QString NoteBook::NotifierPath() const {
    if (!notifierPath.isEmpty()) {
        return notifierPath;
    }
    return QCoreApplication::applicationDirPath() + QStringLiteral("/chimer");
}

void NoteBook::SetClock(std::function<std::time_t()> source) {
    clock = std::move(source);
}

std::time_t NoteBook::NowMoment() const {
    return clock ? clock() : std::time(nullptr);
}

void NoteBook::SetBackground(std::uint8_t* bits, Bitmap* bitmap) {
    backgroundBits = bits;
    background = bitmap;
    if (page) {
        page->SetBackground(bits, bitmap);
    }
}

void NoteBook::ResizeRecords() {
    const std::size_t size = static_cast<std::size_t>(std::max(count, 1));
    if (records.size() > size) {
        records.erase(records.begin() + static_cast<std::ptrdiff_t>(size), records.end());
    }
    while (records.size() < size) {
        records.push_back(Entry{std::make_unique<NoteInfo>(), NoteInfo(), -1});
    }
}

bool NoteBook::SetSavePath(const QString& given) {
    // The file names begin with "/": the folder is kept without a trailing one.
    QString path = given;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    if (savePath.isEmpty() || savePath == path || IsSameFolder(savePath, path)) {
        savePath = path;
        return true;
    }
    if (HoldsNotes(path)) {
        Say(QStringLiteral("The notes were not moved to \"%1\": the folder already holds notes.")
                .arg(path));
        return false;
    }
    WaitCursor wait;
    std::unique_ptr<IndexLock> lock;
    std::vector<std::pair<QString, QString>> moved;
    auto move = [&](const QString& from, const QString& to) {
        if (StoreFiles::Exists(from)) {
            StoreFiles::Rename(from, to);
            moved.emplace_back(from, to);
        }
    };
    const QString oldPath = savePath;
    try {
        // Held until the files are back or moved: the notifier must not
        // write an index into the old folder once it has been emptied. A
        // folder that is gone has nothing to move.
        if (StoreFiles::IsFolder(oldPath)) {
            lock = std::make_unique<IndexLock>(oldPath);
        }
        for (int i = 0; i < count; ++i) {
            const QString name = PagePath(i).mid(oldPath.size());
            move(oldPath + name, path + name);
        }
        move(oldPath + NoteIdFile::FILE_NAME, path + NoteIdFile::FILE_NAME);
        move(oldPath + INDEX_FILE_NAME, path + INDEX_FILE_NAME);
    } catch (const FileError& error) {
        Say(error.Message());
        // Half the notes in each folder would be worse than none moved.
        for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
            try {
                StoreFiles::Rename(it->second, it->first);
            } catch (const FileError&) {
                // Left where it is; the message above names the folder.
            }
        }
        return false;
    }
    savePath = path;
    if (pageNote >= 0) {
        // Moved by this program: the same page, whatever its new stamp.
        pageStamp = FileStamp::Of(PagePath(pageNote));
    }
    return true;
}

bool NoteBook::HoldsNotes(const QString& folder) {
    if (!StoreFiles::IsFolder(folder)) {
        return false;
    }
    static const QRegularExpression names(
        QStringLiteral("^(?:note\\.info|note\\.ids|notefile\\d+\\.dat|notetemp\\.dat)$"));
    const QStringList found =
        StoreFiles::FileNames(folder, QDir::Files | QDir::Hidden | QDir::System);
    return std::any_of(found.begin(), found.end(),
                       [](const QString& name) { return names.match(name).hasMatch(); });
}

NotePage* NoteBook::NewPage(DrawingContext* dc) {
    if (page) {
        if (page->IsDirty() && !SaveCurrent()) {
            return page.get();
        }
        page->Clear();
    } else {
        page = std::make_unique<NotePage>(dc, pageWidth, pageHeight);
        page->SetBackground(backgroundBits, background);
    }
    page->SetNew(true);
    current = count;
    ++count;
    page->SetDirty(true);
    ResizeRecords();
    pageNote = current;
    pageStamp = FileStamp();
    if (!StoreFiles::Exists(PagePath(current)) && !StoreFiles::IsAbsent(PagePath(current))) {
        // The folder is out of reach: what it holds under this name is
        // unknown until it can be read.
        pageNote = -1;
    } else if (StoreFiles::Exists(PagePath(current))) {
        if (indexRead && layoutOwner) {
            // A page file beyond the stored count belongs to no note; it is
            // kept under another name rather than overwritten.
            SetOrphanAside(current);
        } else {
            // Before the index is read this is most likely a stored note:
            // the blank page must not replace it until it has been loaded.
            pageNote = -1;
        }
    }
    WriteIndexIfChanged();
    return page.get();
}

void NoteBook::SetOrphanAside(int index) {
    try {
        const QString aside = StoreFiles::SetAside(PagePath(index));
        Say(QStringLiteral("The page file \"%1\" belonged to no note and was kept as \"%2\".")
                .arg(PagePath(index), aside));
    } catch (const FileError& error) {
        Say(error.Message());
        pageNote = -1;
    }
}

NotePage* NoteBook::GoTo(int index) {
    if (!IsValid(index)) {
        return nullptr;
    }
    if (page && page->IsDirty() && !SaveCurrent()) {
        return page.get();
    }
    current = index;
    LoadCurrent();
    return page.get();
}

bool NoteBook::SaveCurrent() {
    if (!page) {
        return true;
    }
    if (!SavePage(current)) {
        return false;
    }
    page->SetDirty(false);
    return true;
}

bool NoteBook::SavePage(int index) {
    if (!IsValid(index) || !page) {
        return true;
    }
    if (pageNote != index) {
        Say(QStringLiteral("The changes were not saved: the page file \"%1\" could not be "
                           "read, so it is kept as it is.")
                .arg(PagePath(index)));
        return true;
    }
    WaitCursor wait;
    BitmapInfo info;
    page->InkBitmapInfo(info);
    try {
        SetChangedPageAside(index);
        PageFile::Write(PagePath(index), *page->InkDC(), info, pageHeight, pageWidth);
    } catch (const FileError& error) {
        Say(error.Message());
        return false;
    }
    pageStamp = FileStamp::Of(PagePath(index));
    return true;
}

void NoteBook::SetChangedPageAside(int index) {
    const QString path = PagePath(index);
    const FileStamp now = FileStamp::Of(path);
    if (!now.Exists() || now == pageStamp) {
        return;
    }
    // Replaced since it was read here: another machine's ink came through a
    // synchroniser (or the other machine made this note too). Written over,
    // it would be lost on both; set aside under a synchroniser's conflict
    // name, it is merged back as a note of its own (MergeSyncConflicts).
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    StoreFiles::Rename(path, path.left(slash + 1) + ConflictCopy::MadeHere(path.mid(slash + 1)));
}

void NoteBook::ShowBlankPage() {
    const bool dirty = page->IsDirty();
    page->Clear();
    page->SetDirty(dirty);
}

bool NoteBook::LoadPage(int index) {
    if (!IsValid(index) || !page) {
        return false;
    }
    int error = 0;
    QString reason;
    const int fd = OpenForReading(PagePath(index), error, reason);
    return LoadOpened(index, fd, error, reason);
}

bool NoteBook::LoadOpened(int index, int fd, int openError, const QString& openReason) {
    if (!IsValid(index) || !page) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    const QString path = PagePath(index);
    if (fd < 0) {
        if (openError == ENOENT && StoreFiles::IsAbsent(path)) {
            // Never written (a new note left before it was saved): a blank
            // note, which may create its file.
            ShowBlankPage();
            page->SetNew(true);
            pageNote = index;
            pageStamp = FileStamp();
            return true;
        }
        if (readOptions.openFailureText.isEmpty()) {
            Say(QStringLiteral("Open note failed: ") + openReason);
        } else {
            // The program's own words in the box; why, where it tells such
            // things.
            Say(readOptions.openFailureText);
            TellNotice(QStringLiteral("Cannot open \"%1\": %2").arg(path, openReason));
        }
        // The note's picture is unknown: show a blank sheet rather than the
        // previous note's ink under this note's number, and keep whatever
        // the file holds (a folder out of reach may come back) until it can
        // be read.
        ShowBlankPage();
        pageNote = -1;
        return false;
    }
    BitmapInfo info;
    page->InkBitmapInfo(info);
    PageFile::ReadOptions options = readOptions;
    options.messages = services.messages;
    options.blankUncovered = true;
    const FileStamp stamp = FileStamp::Of(fd);
    const PageFile::ReadResult result = PageFile::Read(fd, path, *page->InkDC(), info, options);
    ::close(fd);
    if (result != PageFile::ReadResult::Loaded) {
        ShowBlankPage();
        pageNote = -1;
        return false;
    }
    page->SetBackground(backgroundBits, background);
    page->SetNew(false);
    pageNote = index;
    pageStamp = stamp;
    return true;
}

NotePage* NoteBook::ShowNote(const NoteId& id) {
    if (!page) {
        return nullptr;
    }
    int position = -1;
    int fd = -1;
    int openError = 0;
    QString openReason;
    const auto open = [&] {
        position = PositionOf(id);
        if (position >= 0) {
            fd = OpenForReading(PagePath(position), openError, openReason);
        }
    };
    if (!SyncIndex(open, true)) {
        // The index cannot be taken in now: the notes as last known.
        open();
    }
    if (position < 0) {
        ShowBlankPage();
        pageNote = -1;
        return nullptr;
    }
    current = position;
    LoadOpened(position, fd, openError, openReason);
    return page.get();
}

void NoteBook::DeleteCurrent() {
    if (count <= 1) {
        if (page) {
            page->Clear();
            // The user emptied the note: the blank page may replace its file.
            pageNote = current;
        }
        return;
    }
    WaitCursor wait;
    const QString path = PagePath(current);
    int error = 0;
    QString reason;
    const int fd = OpenForReading(path, error, reason);
    if (fd >= 0) {
        ::close(fd);
    } else if (error != ENOENT || !StoreFiles::IsAbsent(path)) {
        Say(QStringLiteral("Delete note failed: ") + reason);
        return;
    }
    // A note never written has no file to remove; the notes after it move
    // up all the same.
    std::vector<RenumberJournal::Move> moves = {{path, QString()}};
    std::vector<const Entry*> remaining;
    for (int n = 0; n < count; ++n) {
        if (n > current) {
            moves.push_back({PagePath(n), PagePath(n - 1)});
        }
        if (n != current) {
            remaining.push_back(&records[static_cast<std::size_t>(n)]);
        }
    }
    if (!BeginRenumbering(moves, count - 1, remaining)) {
        return;
    }
    if (fd >= 0) {
        try {
            StoreFiles::Remove(path);
        } catch (const FileError& error) {
            Say(error.Message());
            EndRenumbering();
            return;
        }
    }
    int i = current;
    try {
        for (; i <= count - 2; ++i) {
            if (StoreFiles::Exists(PagePath(i + 1))) {
                StoreFiles::Rename(PagePath(i + 1), PagePath(i));
            }
            std::swap(records[static_cast<std::size_t>(i)],
                      records[static_cast<std::size_t>(i) + 1]);
        }
    } catch (const FileError& error) {
        Say(error.Message());
        // Note i has lost its file to the deletion; it stays as an empty
        // note so that the others keep their records.
        records[static_cast<std::size_t>(i)] = Entry{std::make_unique<NoteInfo>(), NoteInfo(), -1};
        pageNote = -1;
        page->SetDirty(false);
        WriteIndexIfChanged();
        EndRenumbering();
        return;
    }
    --count;
    // The page still shows the deleted note; it belongs to no file until
    // a note is loaded.
    pageNote = -1;
    const bool wasLast = current > count - 1;
    if (wasLast) {
        current = count - 1;
    }
    page->SetDirty(false);
    ResizeRecords();
    WriteIndexIfChanged();
    EndRenumbering();
    if (wasLast) {
        LoadCurrent();
    }
}

NotePage* NoteBook::MoveCurrent(int target) {
    if (page && page->IsDirty() && !SaveCurrent()) {
        return page.get();
    }
    if (count < 2 || target == current || target < 0 || target > count - 1) {
        return page.get();
    }
    if (!StoreFiles::IsFolder(savePath)) {
        // Out of reach, every file would look never written: the records
        // would move and the files would not.
        Say(FileError(QStringLiteral("move a note in"), savePath, ENOENT).Message());
        return page.get();
    }
    if (StoreFiles::Exists(TempPath())) {
        // Left by an interrupted move: it holds a note, so it is put back
        // rather than removed.
        if (!layoutOwner) {
            return page.get();
        }
        RecoverLeftoverMove();
        if (StoreFiles::Exists(TempPath())) {
            return page.get();
        }
    }
    WaitCursor wait;
    {
        std::vector<RenumberJournal::Move> moves = {{PagePath(current), PagePath(target)}};
        std::vector<const Entry*> order;
        for (int n = 0; n < count; ++n) {
            if (n != current) {
                order.push_back(&records[static_cast<std::size_t>(n)]);
            }
        }
        order.insert(order.begin() + target, &records[static_cast<std::size_t>(current)]);
        const int step = current < target ? 1 : -1;
        for (int n = current; n != target; n += step) {
            moves.push_back({PagePath(n + step), PagePath(n)});
        }
        if (!BeginRenumbering(moves, count, order)) {
            return page.get();
        }
    }
    const bool hasFile = StoreFiles::Exists(PagePath(current));
    Entry moving = std::move(records[static_cast<std::size_t>(current)]);
    int hole = current;
    try {
        if (hasFile) {
            StoreFiles::Rename(PagePath(current), TempPath());
        }
        const int step = current < target ? 1 : -1;
        for (int i = current; i != target; i += step) {
            if (StoreFiles::Exists(PagePath(i + step))) {
                StoreFiles::Rename(PagePath(i + step), PagePath(i));
            }
            records[static_cast<std::size_t>(i)] =
                std::move(records[static_cast<std::size_t>(i + step)]);
            hole = i + step;
        }
        if (hasFile) {
            StoreFiles::Rename(TempPath(), PagePath(target));
        }
        records[static_cast<std::size_t>(target)] = std::move(moving);
        current = target;
    } catch (const FileError& error) {
        Say(error.Message());
        // Stop where the renames stopped, with the moved note in the free
        // place so that no note is lost.
        records[static_cast<std::size_t>(hole)] = std::move(moving);
        if (hasFile && StoreFiles::Exists(TempPath()) && !StoreFiles::Exists(PagePath(hole))) {
            try {
                StoreFiles::Rename(TempPath(), PagePath(hole));
            } catch (const FileError&) {
                // Put back at the next start.
            }
        }
        current = hole;
    }
    pageNote = -1;
    WriteIndexIfChanged();
    EndRenumbering();
    LoadCurrent();
    return page.get();
}

bool NoteBook::BeginRenumbering(const std::vector<RenumberJournal::Move>& moves,
                                std::int32_t newCount, const std::vector<const Entry*>& newOrder) {
    // Only where this program writes the index: the record would replace it.
    if (!indexRead || !layoutOwner) {
        return true;
    }
    RenumberJournal::Plan plan;
    plan.count = newCount;
    plan.storedCount = storedCount;
    plan.generation = ReadLayoutGeneration(LayoutPath());
    plan.held.reserve(newOrder.size());
    for (const Entry* entry : newOrder) {
        plan.held.push_back({entry->id, *entry->record, entry->stored, entry->storedPosition});
    }
    try {
        // Recorded before the lock is taken: reading every page it moves
        // takes a while in a large collection, and the other program waits
        // for the lock only a few seconds.
        RenumberJournal::Write(savePath, moves, plan);
    } catch (const FileError& error) {
        Say(error.Message());
        return false;
    }
    try {
        renumberLock = std::make_unique<IndexLock>(savePath);
    } catch (const FileError& error) {
        RenumberJournal::Remove(savePath);
        Say(error.Message());
        return false;
    }
    return true;
}

void NoteBook::EndRenumbering() {
    if (renumberLock) {
        RenumberJournal::KeepAsDone(savePath);
    }
    renumberLock.reset();
    ReleaseMessages();
}

void NoteBook::ReleaseMessages() {
    holdingMessages = false;
    if (renumberLock) {
        return;
    }
    const QStringList messages = std::exchange(heldMessages, {});
    for (const QString& text : messages) {
        services.messages->ShowMessage(text, QString());
    }
}

NotePage* NoteBook::RevertCurrent() {
    if (page && page->IsDirty() && !page->IsNew()) {
        page->SetDirty(false);
        LoadCurrent();
    }
    return page.get();
}

int NoteBook::CountPageFiles() const {
    int n = 0;
    while (n < IndexFile::MAX_NOTE_COUNT && StoreFiles::Exists(PagePath(n))) {
        ++n;
    }
    return n;
}

void NoteBook::RebuildMissingIndex() {
    const int files = CountPageFiles();
    if (files > count) {
        count = files;
        ResizeRecords();
    }
    if (!layoutOwner) {
        return;
    }
    const bool grew = RecoverLeftoverMove();
    if (files > 0 || grew) {
        MergeAndWriteIndex();
    }
}

bool NoteBook::RecoverLeftoverMove() {
    if (!StoreFiles::Exists(TempPath())) {
        return false;
    }
    // A move stopped halfway leaves exactly one note without its file; the
    // leftover goes there. Without such a place it becomes a new note.
    int place = -1;
    for (int i = 0; i < count && place < 0; ++i) {
        if (!StoreFiles::Exists(PagePath(i))) {
            place = i;
        }
    }
    bool grew = false;
    try {
        if (place < 0) {
            place = count;
            while (StoreFiles::Exists(PagePath(place))) {
                ++place;
            }
            StoreFiles::Rename(TempPath(), PagePath(place));
            count = place + 1;
            ResizeRecords();
            grew = true;
        } else {
            StoreFiles::Rename(TempPath(), PagePath(place));
        }
    } catch (const FileError& error) {
        Say(error.Message());
        return false;
    }
    if (pageNote == place) {
        pageNote = -1;
    }
    Say(QStringLiteral("A note left over from an interrupted move was put back as note %1.")
            .arg(place + 1));
    return grew;
}

bool NoteBook::ReadIndex() {
    // Saves interrupted by a kill or a power cut leave their temporaries.
    StaleTemporaries::RemoveIn(savePath);
    if (layoutOwner) {
        // A delete or a move a kill interrupted is finished first.
        try {
            RenumberJournal::Recover(savePath);
        } catch (const FileError& error) {
            Say(error.Message());
        }
        MachineLocalFiles::RemoveLegacyFiles(savePath);
    }
    // One look for where it is: finding the machine's folder asks the
    // system a few questions.
    const QString layoutPath = LayoutPath();
    const std::int64_t generationBefore = ReadLayoutGeneration(layoutPath);
    // Taken before the read: a change after it is seen as one.
    const FileStamp stampBefore = FileStamp::Of(IndexPath());
    QByteArray bytes;
    try {
        StoreFiles::ReadAll(IndexPath(), IndexFile::MaxFileLength(), indexScratch);
        bytes = KnownCopy(indexScratch, idsIndexBytes);
    } catch (const FileError& error) {
        // An index that exists but cannot be read, or one in a folder that
        // cannot be reached, is never overwritten.
        if (error.ErrorNumber() != ENOENT || !StoreFiles::IsAbsent(IndexPath())) {
            indexRead = false;
            indexUnreadReason = error.SystemText();
            return false;
        }
        indexRead = true;
        RebuildMissingIndex();
        return false;
    }
    // The index as last read or written here, when the file still holds it,
    // is not parsed again: ten thousand lines.
    const bool known = !readIndexBytes.isNull() && SameBytes(bytes, readIndexBytes);
    IndexFile::Contents parsed;
    if (!known) {
        parsed = IndexFile::Parse(bytes, IndexFile::MAX_NOTE_COUNT);
    }
    const IndexFile::Contents& contents = known ? readIndexContents : parsed;
    indexStamp = stampBefore;
    const bool damaged = !contents.hasCount || contents.count < 0 ||
                         contents.count > IndexFile::MAX_NOTE_COUNT ||
                         std::max(contents.count, 1) > contents.linesAvailable;
    if (damaged) {
        // The page files tell how many notes there are when the count cannot.
        count = std::max({contents.linesAvailable, CountPageFiles(), 1});
        QString kept;
        try {
            kept = StoreFiles::KeepCopy(IndexPath(), bytes);
        } catch (const FileError& error) {
            kept = error.Message();
        }
        Say(QStringLiteral("The note index \"%1\" is damaged; %2 notes were found. A copy "
                           "of the index was kept as \"%3\".")
                .arg(IndexPath())
                .arg(count)
                .arg(kept));
    } else {
        // A count of 0 still leaves the one note every collection has.
        count = std::max(contents.count, 1);
    }
    ResizeRecords();
    // The ids written with this very index; an index from an older version,
    // or one whose id file is missing or belongs to another index, gets new
    // ones for its positions, once: they are written with the next write.
    const std::optional<NoteIdFile::Ids> ids = damaged ? std::nullopt : StoredIds(bytes);
    idsProvisional = !ids || ids->size() < records.size();
    for (std::size_t i = 0; i < records.size(); ++i) {
        records[i].id = ids && i < ids->size() ? (*ids)[i] : NoteId::Random();
    }
    for (int i = 0; i < count; ++i) {
        Entry& entry = records[static_cast<std::size_t>(i)];
        if (i < static_cast<int>(contents.records.size())) {
            *entry.record = contents.records[static_cast<std::size_t>(i)];
            entry.stored = *entry.record;
            entry.storedPosition = i;
        } else {
            *entry.record = NoteInfo();
            entry.stored = NoteInfo();
            entry.storedPosition = -1;
        }
    }
    storedCount = damaged ? -1 : contents.count;
    // Kept for the read under the lock before a write; moved, not copied:
    // ten thousand records.
    if (!known) {
        readIndexBytes = bytes;
        readIndexContents = std::move(parsed);
        readIndexWrittenHere = false;
    }
    // The next reminder as far as this run knows; reading registers nothing.
    TakeAsNext(ReminderSchedule::EarliestAfter(Records(), NowMoment()), NowMoment());
    // The generation is raised before the index is replaced: unchanged
    // around the read, it is the one of the index read.
    layoutGeneration = generationBefore == ReadLayoutGeneration(layoutPath) ? generationBefore : -1;
    if (current > count - 1) {
        current = count - 1;
    }
    indexRead = true;
    if (layoutOwner) {
        const bool grew = RecoverLeftoverMove();
        if (damaged || grew) {
            MergeAndWriteIndex();
        } else if (idsProvisional) {
            // The notes get their ids now, once; a folder that cannot take
            // them yet (only to read, full) is told of it at the first
            // change, as for any write.
            SyncIndex(nullptr, true);
        }
    }
    return true;
}

bool NoteBook::MergeAndWriteIndex() {
    return SyncIndex(nullptr);
}

bool NoteBook::SyncIndex(const std::function<void()>& whileLocked, bool quiet) {
    if (!indexRead) {
        // This collection never saw the notes and reminders the stored
        // index holds; written now, it would replace them.
        if (!indexRefusalShown) {
            indexRefusalShown = true;
            Say(QStringLiteral("The note index \"%1\" %2, so it is kept as it is: changes "
                               "to the notes' order and reminders are not saved.")
                    .arg(IndexPath(),
                         indexUnreadReason.isEmpty()
                             ? QStringLiteral("was not read")
                             : QStringLiteral("could not be read (%1)").arg(indexUnreadReason)));
        }
        return false;
    }
    IndexMerge::Result merged;
    std::int64_t generation = -1;
    try {
        // Held already while a renumbering is under way.
        std::unique_ptr<IndexLock> lock;
        if (!renumberLock) {
            lock = std::make_unique<IndexLock>(savePath);
        }
        // Read again under the lock: the other program may have written since.
        // What the index holds: as last read when the file is unchanged,
        // without a copy of its records (they are not looked at once the
        // merge is made, when a write forgets them).
        IndexFile::Contents parsed;
        const IndexFile::Contents* diskContents = &parsed;
        QByteArray diskBytes;
        bool diskExists = false;
        try {
            StoreFiles::ReadAll(IndexPath(), IndexFile::MaxFileLength(), indexScratch);
            diskExists = true;
            diskBytes = KnownCopy(indexScratch, readIndexBytes);
            if (!readIndexBytes.isNull() && SameBytes(diskBytes, readIndexBytes)) {
                diskContents = &readIndexContents;
            } else {
                parsed = IndexFile::Parse(diskBytes, IndexFile::MAX_NOTE_COUNT);
            }
        } catch (const FileError& error) {
            if (error.ErrorNumber() != ENOENT) {
                throw;
            }
        }
        const std::int64_t diskGeneration = ReadLayoutGeneration(LayoutPath());
        const bool positionsKept = diskGeneration >= 0 && diskGeneration == layoutGeneration;
        const std::optional<NoteIdFile::Ids> diskIdsWritten =
            diskExists ? StoredIds(diskBytes) : std::nullopt;
        const IndexFile::Contents& disk = *diskContents;
        const std::size_t diskLines = disk.records.size();
        // The ids written with the disk's index, used where they are.
        NoteIdFile::Ids freshIds;
        const NoteIdFile::Ids* diskIdsIn = &freshIds;
        if (diskIdsWritten && diskIdsWritten->size() >= diskLines) {
            diskIdsIn = &*diskIdsWritten;
            const NoteIdFile::Ids& diskIds = *diskIdsIn;
            if (idsProvisional && positionsKept) {
                // Both programs gave ids to an index that had none; the first
                // written are the notes' ids.
                for (Entry& entry : records) {
                    if (entry.storedPosition >= 0 &&
                        entry.storedPosition < static_cast<int>(diskIds.size())) {
                        entry.id = diskIds[static_cast<std::size_t>(entry.storedPosition)];
                    }
                }
            }
        } else {
            // No ids belong to what the disk holds (written by an older
            // version, or the id file was lost). While nothing was renumbered
            // since this program read it, its positions still name its notes;
            // otherwise no line can be taken for any note.
            freshIds = NoteIdFile::Fresh(diskLines);
            if (positionsKept) {
                for (const Entry& entry : records) {
                    if (entry.storedPosition >= 0 &&
                        entry.storedPosition < static_cast<int>(diskLines)) {
                        freshIds[static_cast<std::size_t>(entry.storedPosition)] = entry.id;
                    }
                }
            }
        }
        // Kept from one write to the next: made anew, this table of every
        // record twice would be a megabyte taken and given back each time.
        std::vector<IndexMerge::Held>& held = heldScratch;
        held.clear();
        held.reserve(records.size());
        for (const Entry& entry : records) {
            held.push_back({entry.id, *entry.record, entry.stored, entry.storedPosition});
        }
        merged = IndexMerge::Merge(held, count, storedCount, disk, *diskIdsIn, layoutOwner);
        if (!merged.write) {
            if (!merged.refusal.isEmpty() && !quiet) {
                Say(merged.refusal + QStringLiteral(" (") + IndexPath() + QLatin1Char(')'));
            }
            return false;
        }
        // Lines this program wrote last are taken again for records alike.
        const QByteArray bytes =
            readIndexWrittenHere
                ? IndexFile::SerializeRecords(merged.count, merged.records,
                                              readIndexContents.records, readIndexBytes)
                : IndexFile::SerializeRecords(merged.count, merged.records);
        generation = diskGeneration;
        const bool unchanged =
            diskExists && bytes == diskBytes && diskIdsWritten && *diskIdsWritten == merged.ids;
        // Only the ids are new, for notes that kept their places: a write
        // that fails (a full disk, a folder only to read) loses nothing, so
        // it is not worth a message; they are written with the next change.
        const bool idsOnly = diskExists && bytes == diskBytes && !merged.renumbered;
        bool idsWritten = true;
        bool keepWritten = false;
        if (!unchanged) {
            try {
                if (layoutOwner && merged.renumbered) {
                    // Raised before the index changes, so that a reader never
                    // takes the new numbering for the one it read; above this
                    // program's own last one too, should the file have been
                    // damaged.
                    generation = std::max<std::int64_t>({diskGeneration, layoutGeneration, 0}) + 1;
                    const QByteArray text =
                        QByteArray::number(static_cast<qlonglong>(generation)) + '\n';
                    StoreFiles::WriteAtomically(
                        LayoutPath(), {{text.constData(), static_cast<std::size_t>(text.size())}});
                }
                // What the file held before is gone, whatever comes of the write.
                readIndexBytes = QByteArray();
                readIndexContents = IndexFile::Contents();
                readIndexWrittenHere = false;
                // The digest of the index replaced is known when the id
                // file was last taken for it (StoredIds above).
                const QByteArray previousDigest = diskExists ? idsIndexDigest : QByteArray();
                // Forgotten first: whatever comes of the write, the files
                // are read again next time.
                idsFileBytes = QByteArray();
                idsIndexBytes = QByteArray();
                idsIndexDigest = QByteArray();
                idsFound.reset();
                const QByteArray digest = NoteIdFile::DigestOf(bytes);
                const QByteArray idsFile = NoteIdFile::WriteWithIndex(
                    savePath, IndexPath(), bytes, merged.ids, diskBytes,
                    diskExists ? diskIdsWritten : std::nullopt,
                    {digest, previousDigest, composedIdsFile, &composedIds});
                // Its id lines serve the next write of the same ids.
                composedIdsFile = idsFile;
                composedIds = merged.ids;
                // What both files hold now: the next read that finds them so
                // takes the ids without parsing them and hashing the index.
                idsFileBytes = idsFile;
                idsIndexBytes = bytes;
                idsIndexDigest = digest;
                idsFound = merged.ids;
                // And what the index holds, when its lines read back as the
                // records written: the next read that finds it so does not
                // parse it.
                keepWritten =
                    merged.records.size() <= static_cast<std::size_t>(IndexFile::MAX_NOTE_COUNT) &&
                    std::all_of(merged.records.begin(), merged.records.end(),
                                IndexFile::ReadsBackAsWritten);
                if (keepWritten) {
                    readIndexBytes = bytes;
                }
            } catch (const FileError&) {
                if (!idsOnly) {
                    throw;
                }
                idsWritten = false;
            }
        }
        idsProvisional = idsProvisional && !idsWritten;
        AdoptWritten(merged);
        if (keepWritten) {
            readIndexContents.hasCount = true;
            readIndexContents.count = merged.count;
            readIndexContents.linesAvailable = static_cast<int>(merged.records.size());
            readIndexContents.records = std::move(merged.records);
            readIndexWrittenHere = true;
        }
        layoutGeneration = generation;
        indexStamp = FileStamp::Of(IndexPath());
        if (whileLocked) {
            whileLocked();
        }
    } catch (const FileError& error) {
        if (!quiet) {
            Say(error.Message());
        }
        return false;
    }
    for (const QString& notice : merged.notices) {
        TellNotice(notice);
    }
    return true;
}

void NoteBook::TellNotice(const QString& text) {
    if (reportNotice) {
        reportNotice(text);
    } else {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
}

void NoteBook::AdoptWritten(const IndexMerge::Result& written) {
    if (!layoutOwner) {
        // The owner may have renumbered the notes: the shown note keeps its
        // place when it can be found, and an unknown page is saved nowhere.
        auto follow = [&written](int position) {
            return position >= 0 && position < static_cast<int>(written.positions.size())
                       ? written.positions[static_cast<std::size_t>(position)]
                       : -1;
        };
        const int shown = follow(current);
        pageNote = follow(pageNote);
        count = std::max(written.count, 1);
        current = shown >= 0 ? shown : std::min(current, count - 1);
    }
    ResizeRecords();
    for (std::size_t i = 0; i < records.size(); ++i) {
        Entry& entry = records[i];
        entry.id = i < written.ids.size() ? written.ids[i] : NoteId::Random();
        *entry.record = written.records[i];
        entry.stored = written.records[i];
        entry.storedPosition = static_cast<int>(i);
    }
    storedCount = written.count;
}

bool NoteBook::WriteIndexIfChanged() {
    if (indexRead && layoutOwner) {
        return MergeAndWriteIndex();
    }
    return true;
}

NoteInfo* NoteBook::CurrentInfo() {
    if (current < 0 || current >= RecordCount()) {
        Say(QStringLiteral("Alarm error 002"));
        return nullptr;
    }
    return records[static_cast<std::size_t>(current)].record.get();
}

NoteInfo* NoteBook::RecordAt(int index) {
    if (index < 0 || index >= RecordCount()) {
        Say(QStringLiteral("Alarm error 003"));
        return nullptr;
    }
    return records[static_cast<std::size_t>(index)].record.get();
}

void NoteBook::SetCurrentReminder(const NoteInfo& record) {
    if (current < 0 || current >= RecordCount()) {
        Say(QStringLiteral("Alarm error 001"));
        return;
    }
    records[static_cast<std::size_t>(current)].record->CopyFrom(record);
    if (!WriteIndexIfChanged()) {
        // Not written: the notifier's changes since are unknown.
        RegisterIfEarlier(record);
        return;
    }
    // Chosen from the records as now written, which hold the notifier's
    // snoozes, so that its registration is replaced only by an earlier one
    // and a reminder moved later or disabled is not waited for.
    UpdateRegistration();
}

void NoteBook::UpdateRegistration() {
    const std::time_t now = NowMoment();
    // A reminder missed while nothing ran waits for the coming minute; no
    // later one replaces that registration.
    if (nextMoment != 0 && RunAtTimeMinute::IsLater(nextMoment, now) &&
        nextMoment <= LocalMinute::Floor(now) + 60 &&
        ReminderSchedule::FirstDue(Records(), 0, now) >= 0) {
        return;
    }
    const int earliest = ReminderSchedule::EarliestAfter(Records(), now);
    if (earliest < 0) {
        // Nothing to wait for; what the system holds may ring for nothing.
        TakeAsNext(-1, now);
        return;
    }
    if (ReminderSchedule::DueMoment(*records[static_cast<std::size_t>(earliest)].record, now) ==
        nextMoment) {
        nextNote = earliest;
        return;  // registered already
    }
    RegisterNextPending();
}

void NoteBook::RegisterIfEarlier(const NoteInfo& record) {
    const std::time_t now = NowMoment();
    // Passed while the program ran: it no longer stands for the next one,
    // and the one after it was never registered.
    const bool passed = nextMoment != 0 && !RunAtTimeMinute::IsLater(nextMoment, now);
    if (passed) {
        TakeAsNext(ReminderSchedule::EarliestAfter(Records(), now), now);
    }
    const std::optional<std::time_t> due = ReminderSchedule::DueMoment(record, now);
    if (due && RunAtTimeMinute::IsLater(*due, now) && (nextMoment == 0 || *due < nextMoment)) {
        nextReminder.CopyFrom(record);
        nextNote = current;
        nextMoment = *due;
    } else if (!passed) {
        return;
    }
    if (nextMoment != 0) {
        const RunAtTimeService::Result result =
            services.scheduler->RunAppAtTime(NotifierPath(), nextMoment);
        if (!result) {
            TellRegistrationFailure(result.reason);
        }
    }
}

bool NoteBook::RegisterNextPending(ReminderSchedule::DueReminders due) {
    const ReminderSchedule::Registration registration = ReminderSchedule::RegisterNext(
        Records(), NowMoment(), *services.scheduler, NotifierPath(), due);
    TellRegistrationFailure(registration.failure);
    nextReminder = registration.note >= 0
                       ? *records[static_cast<std::size_t>(registration.note)].record
                       : NoteInfo();
    nextNote = registration.note;
    nextMoment = registration.when;
    return registration.note >= 0;
}

ReminderSchedule::Records NoteBook::Records() const {
    ReminderSchedule::Records view;
    const auto n = std::min(records.size(), static_cast<std::size_t>(std::max(count, 0)));
    view.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        view.push_back(records[i].record.get());
    }
    return view;
}

void NoteBook::TakeAsNext(int index, std::time_t now) {
    nextNote = index;
    if (index < 0) {
        nextReminder = NoteInfo();
        nextMoment = 0;
        return;
    }
    nextReminder.CopyFrom(*records[static_cast<std::size_t>(index)].record);
    nextMoment = ReminderSchedule::DueMoment(nextReminder, now).value_or(0);
}

void NoteBook::TellRegistrationFailure(const QString& reason) {
    // Once a reason a run: the user learns of it where they look, and a
    // scheduler that is out of order does not ask at every change.
    if (reason.isEmpty() || toldRegistrationFailures.contains(reason)) {
        return;
    }
    toldRegistrationFailures.append(reason);
    const QString text = QStringLiteral("The reminder could not be scheduled: %1").arg(reason);
    if (reportRegistrationFailure) {
        reportRegistrationFailure(text);
    } else {
        Say(text);
    }
}
