// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Bitmap.h"
#include "DrawingContext.h"
#include "FileStamp.h"
#include "IndexLock.h"
#include "IndexMerge.h"
#include "NoteId.h"
#include "NoteInfo.h"
#include "NotePage.h"
#include "PageFile.h"
#include "ReminderSchedule.h"
#include "RenumberJournal.h"
#include "StoreServices.h"

// The notes in the save folder: note i is page file "/notefile<i>.dat" and
// line i of the index "/note.info", and has the id on line i of the id file
// (see NoteIdFile), which follows it through every renumbering. The
// collection owns the numbering, the reminder records, and the one page that
// shows the current note.
//
// Everything on disk is replaced atomically. The index is written whenever
// the count, the order or a record changes, under a lock and merged with
// what the other program (the notifier) wrote since (see IndexMerge); after
// a write this collection holds what the index on disk holds.
class NoteBook {
public:
    static const QString INDEX_FILE_NAME;   // "/note.info"
    static const char PAGE_FILE_PATTERN[];  // "/notefile%d.dat"
    static const QString TEMP_FILE_NAME;    // "/notetemp.dat"
    // The file that counts the renumberings of the notes of `folder`, which
    // tells the notifier whether positions it read still name the same
    // notes; this machine's own (see MachineLocalFiles).
    static QString LayoutPathFor(const QString& folder);
    // The number the note program raises whenever it renumbers notes the
    // index held, from the file at `path`: 0 when there is no such file yet,
    // -1 when it cannot be read.
    static std::int64_t ReadLayoutGeneration(const QString& path);

    // Messages and the notifier's registration go through `services`.
    NoteBook(DrawingContext* dc, int width, int height,
             const StoreServices& services = StoreServices::Installed());
    virtual ~NoteBook();
    NoteBook(const NoteBook&) = delete;
    NoteBook& operator=(const NoteBook&) = delete;

    void SetBackground(std::uint8_t* bits, Bitmap* bitmap);
    // Changes the folder, moving the index and the page files that exist.
    // When a file cannot be moved, those already moved go back, the folder
    // stays as it was and the result is false. Another spelling of the same
    // folder (a trailing "/", "..", a link) moves nothing. The index lock is
    // held while the files move, so the notifier never writes in between.
    // A folder that already holds a collection (an index, ids or a page
    // file) is never moved into: the two collections' files would mix.
    bool SetSavePath(const QString& path);
    // True when `folder` holds a collection's files.
    static bool HoldsNotes(const QString& folder);
    const QString& GetSavePath() const { return savePath; }
    const StoreServices& Services() const { return services; }

    // Appends a blank note and makes it current. When the page being left
    // cannot be saved, nothing changes and the current page is returned.
    NotePage* NewPage(DrawingContext* dc);
    // Null when `index` is out of range. When the page being left cannot be
    // saved, stays on it and returns it.
    NotePage* GoTo(int index);
    NotePage* GoToFirst() { return GoTo(0); }
    NotePage* GoToLast() { return GoTo(count - 1); }

    // False when the page file could not be written (the reason was shown).
    bool SavePage(int index);
    // False when the file could not be read (the reason was shown); the page
    // then shows a blank sheet that is not saved over that file. A note whose
    // file does not exist in a folder that does was never written: it loads
    // as a blank note, without a message.
    bool LoadPage(int index);
    bool SaveCurrent();
    bool LoadCurrent() { return LoadPage(current); }

    // A note that was never written is removed without a message; a note
    // whose file cannot be reached is kept (after a message).
    void DeleteCurrent();
    NotePage* MoveCurrent(int target);
    NotePage* RevertCurrent();

    // False when there is no index to read. Without one (in a folder that
    // exists) the notes are the page files found, and the index is rebuilt.
    bool ReadIndex();
    // Under the index lock, merges this collection's changes into the index
    // on disk (the other program's changes kept), writes the result and
    // takes it as this collection's. False when the index could not be
    // written (the reason was shown), and always while the stored index has
    // not been read: an index that exists but could not be read is never
    // written over. Otherwise count, order and records are now those
    // written; changes that could not be merged were dropped and said on
    // standard error.
    bool MergeAndWriteIndex();
    // Takes in what the index holds now and loads the page of the note with
    // `id` from wherever that note is now, for a program that does not own
    // the layout. The page file is opened under the index lock, so a
    // renumbering in the other program is never half seen. Null, with a
    // blank page, when the note is gone.
    NotePage* ShowNote(const NoteId& id);
    // A data folder shared between machines: merges the conflict copies a
    // file synchroniser left (see SyncConflictPlan) into the notes, as the
    // owner of the layout, and removes them; what the index on the disk
    // holds is taken in first. Returns what the user is to be told: empty
    // when there was nothing to merge. A copy that cannot be read is kept,
    // and said.
    QString MergeSyncConflicts();
    bool HasSyncConflicts() const;
    // A page file past the notes under a name a renumbering here moved a
    // note away from: another machine changed that note meanwhile, and a
    // synchroniser brought its page back under the old name. It becomes
    // that note's page when the note's page did not change here since;
    // otherwise it is set aside as a conflict copy of it (merged by
    // MergeSyncConflicts). True when a page was taken.
    bool AdoptPagesMovedAway();
    // Takes in what changed on the disk since this collection last read or
    // wrote it (another machine's changes, brought by a synchroniser): the
    // index, with the shown note followed to its new number, and the shown
    // page when its file was replaced and nothing here is unsaved. True
    // when anything was taken in.
    bool TakeInDiskChanges();
    // True when the index on the disk is not the one last read or written here.
    bool IndexChangedOnDisk() const;
    // Keeps the collection's messages from HoldMessages until
    // ReleaseMessages shows them: a caller that must first put the page on
    // the screen, since a message waits for its answer.
    void HoldMessages() { holdingMessages = true; }
    void ReleaseMessages();
    // False while the stored index has not been read: MergeAndWriteIndex refuses,
    // and no later attempt in this run will do better.
    bool IsIndexRead() const { return indexRead; }
    // Why the stored index could not be read; empty when it was, or when
    // there is none.
    const QString& IndexUnreadReason() const { return indexUnreadReason; }

    int CurrentIndex() const { return current; }
    int Count() const { return count; }
    int RecordCount() const { return static_cast<int>(records.size()); }
    NotePage* Page() const { return page.get(); }

    // The id of note `index`; the null id out of range.
    NoteId IdAt(int index) const;
    // Where the note with `id` is now; -1 when this collection has no such note.
    int PositionOf(const NoteId& id) const;
    // The record of the note with `id`; null when there is none.
    NoteInfo* RecordOf(const NoteId& id);
    // The current note's record; null (after a message) when there is none.
    NoteInfo* CurrentInfo();
    // Record i; null (after a message) out of range.
    NoteInfo* RecordAt(int index);
    // Stores the record, writes the index and registers the notifier for the
    // earliest pending reminder of the merged records when that changed.
    void SetCurrentReminder(const NoteInfo& record);
    // Takes `record` as the next reminder, and registers the notifier for it,
    // when it is earlier than the next one known and later than now. A next
    // one known that is no longer later than now is first recomputed.
    void RegisterIfEarlier(const NoteInfo& record);
    // Registers the notifier for the earliest pending reminder strictly later
    // than now among the records as they stand, or, with RING_DUE and a
    // reminder due, for the coming minute; false, registering nothing, when
    // there is none. A registration that fails is said in a message, once a
    // reason a run.
    bool RegisterNextPending(ReminderSchedule::DueReminders due = ReminderSchedule::LEAVE_DUE);
    // Registers the earliest pending reminder later than now when it is not
    // the one registered last.
    void UpdateRegistration();
    // The next reminder as far as this run knows, and its moment (0: none).
    const NoteInfo& NextReminder() const { return nextReminder; }
    std::time_t NextMoment() const { return nextMoment; }
    // The note of the next reminder; -1 when none.
    int NextNote() const { return nextNote; }
    // The records of the notes, in note order.
    ReminderSchedule::Records Records() const;

    // The note program owns count and order; the notifier does not, and
    // writes back only the records it changed.
    void SetLayoutOwner(bool owner) { layoutOwner = owner; }
    bool IsLayoutOwner() const { return layoutOwner; }
    // The program file registered for reminders; by default the notifier
    // next to the running program.
    void SetNotifierPath(const QString& path) { notifierPath = path; }
    QString NotifierPath() const;
    // Where a registration that failed is told, once a reason a run; by
    // default in a message box.
    void SetRegistrationFailureReport(std::function<void(const QString& text)> report) {
        reportRegistrationFailure = std::move(report);
    }
    // Where the changes of this program that could not be written are told
    // (a note deleted meanwhile), and why a page file could not be opened
    // when the program says so in its own words; by default on standard
    // error.
    void SetNoticeReport(std::function<void(const QString& text)> report) {
        reportNotice = std::move(report);
    }
    // How page files are read: the notifier names itself in the message for
    // a newer file and crops a large page without a word.
    void SetPageReadOptions(const PageFile::ReadOptions& options) { readOptions = options; }
    // The source of the present time, for tests.
    void SetClock(std::function<std::time_t()> clock);

    QString PagePath(int index) const;
    QString IndexPath() const { return savePath + INDEX_FILE_NAME; }
    QString TempPath() const { return savePath + TEMP_FILE_NAME; }
    QString LayoutPath() const { return LayoutPathFor(savePath); }
    QString IdsPath() const;

private:
    StoreServices services;
    // A record with what the index on disk held for it when last read or
    // written, and where: what the merge needs to tell this program's
    // changes from the other's.
    struct Entry {
        std::unique_ptr<NoteInfo> record;
        NoteInfo stored;
        int storedPosition = -1;
        NoteId id = NoteId::Random();
    };

    void ResizeRecords();
    // Records a renumbering before its first rename (see RenumberJournal)
    // and holds the index lock until EndRenumbering, so that the other
    // program never sees page files renamed under an index of the old order;
    // false, after a message, when it cannot be recorded.
    bool BeginRenumbering(const std::vector<RenumberJournal::Move>& moves, std::int32_t newCount,
                          const std::vector<const Entry*>& newOrder);
    // Ends the record, lets the lock go and says what went wrong meanwhile.
    void EndRenumbering();
    // Tells `text` where notices go (see SetNoticeReport).
    void TellNotice(const QString& text);
    // Shows `text`, or keeps it until the lock is let go: a message waits
    // for the user, and the other program must not wait that long.
    void Say(const QString& text);
    // Merges with the index on the disk and writes the result when it
    // differs from what is there; runs `whileLocked` after, still under the
    // index lock. False when nothing could be merged (see MergeAndWriteIndex).
    // `quiet` leaves a file error unsaid: for a look at the index that
    // changes nothing the user did (what was not written is said when it
    // is written).
    bool SyncIndex(const std::function<void()>& whileLocked, bool quiet = false);
    // The ids the id file holds for the index `indexBytes`; the file is
    // parsed again only when it or the index changed since last time.
    std::optional<std::vector<NoteId>> StoredIds(const QByteArray& indexBytes);
    // Loads note `index` from `fd` (opened by the caller; -1 with `openError`
    // and `openReason` when the open failed) and closes it.
    bool LoadOpened(int index, int fd, int openError, const QString& openReason);
    bool IsValid(int index) const { return index >= 0 && index < count; }
    // Merges and writes the index when the collection changed, once the
    // stored index has been read (before that it would overwrite it). False
    // only when a write was due and failed.
    bool WriteIndexIfChanged();
    // Takes what was written as what this collection holds.
    void AdoptWritten(const IndexMerge::Result& written);
    // Takes note `index` (-1: none) as the next reminder.
    void TakeAsNext(int index, std::time_t now);
    void TellRegistrationFailure(const QString& reason);
    // Puts a page file left over from an interrupted move back among the
    // notes; true when the count changed.
    bool RecoverLeftoverMove();
    // Sets the page file of note `index` aside as a conflict copy when it
    // was replaced since the page was read or written here. Throws FileError.
    void SetChangedPageAside(int index);
    // Sets a page file that does not belong to any note aside.
    void SetOrphanAside(int index);
    int CountPageFiles() const;
    // With no index in an existing folder: the notes are the page files
    // there; an index is written for them. Never for a folder out of reach.
    void RebuildMissingIndex();
    void ShowBlankPage();
    std::time_t NowMoment() const;

    NoteInfo nextReminder;
    std::time_t nextMoment = 0;
    int nextNote = -1;
    QStringList toldRegistrationFailures;
    std::function<void(const QString& text)> reportRegistrationFailure;
    std::function<void(const QString& text)> reportNotice;
    std::vector<Entry> records;
    // The records as the merge takes them, rebuilt for each write.
    std::vector<IndexMerge::Held> heldScratch;
    // Held from the renumbering record to the index written after it.
    std::unique_ptr<IndexLock> renumberLock;
    QStringList heldMessages;
    bool holdingMessages = false;
    // The ids were given at the last read because the index had none that
    // belonged to it: the other program's, once written, take their place.
    bool idsProvisional = false;
    QString savePath;
    int pageHeight;
    int pageWidth;
    std::uint8_t* backgroundBits = nullptr;
    Bitmap* background = nullptr;
    int current = 0;
    int count = 0;
    std::unique_ptr<NotePage> page;
    // The note whose page file the page was loaded from or may create; -1
    // when the page must not be saved over any file.
    int pageNote = -1;
    // The page file as it was when the page was read from it or written.
    FileStamp pageStamp;
    // The index as it was when last read or written here.
    FileStamp indexStamp;
    // True once the stored index was read, or is known not to exist in a
    // folder that does. Until then the index is never written.
    bool indexRead = false;
    // Why the stored index could not be read; said once when a write is refused.
    QString indexUnreadReason;
    bool indexRefusalShown = false;
    // The count of the index as last read or written; -1 when unknown.
    std::int32_t storedCount = -1;
    // The index as last read and what it held, so that the read under the
    // lock before a write parses it again only when the file has changed.
    QByteArray readIndexBytes;
    IndexFile::Contents readIndexContents;
    // Those bytes are what this program wrote for those records.
    bool readIndexWrittenHere = false;
    // The id file this program wrote last, and the ids of its index list,
    // whatever the disk holds now: the next write of the same ids copies
    // their lines.
    QByteArray composedIdsFile;
    std::vector<NoteId> composedIds;
    // The id file as last read or written, the index it was taken for, and
    // the ids it gave (none: it did not belong to that index).
    QByteArray idsFileBytes;
    QByteArray idsIndexBytes;
    // NoteIdFile::DigestOf(idsIndexBytes); empty when not taken.
    QByteArray idsIndexDigest;
    // What the index and the id file are read into; kept, so that reading
    // a file that has not changed takes no fresh memory.
    QByteArray indexScratch;
    QByteArray idsScratch;
    std::optional<std::vector<NoteId>> idsFound;
    // The layout generation of the index as last read or written; -1 when
    // unknown.
    std::int64_t layoutGeneration = -1;
    bool layoutOwner = true;
    QString notifierPath;
    std::function<std::time_t()> clock;
    PageFile::ReadOptions readOptions;
};
