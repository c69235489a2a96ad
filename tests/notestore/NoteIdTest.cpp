// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "NoteBookFixture.h"
#include "NoteId.h"
#include "NoteIdFile.h"
#include "PageShuffle.h"
#include "StoreFiles.h"
#include "Xxh64.h"

namespace {

QByteArray IndexOf(const std::vector<NoteInfo>& records) {
    std::vector<const NoteInfo*> lines;
    for (const NoteInfo& record : records) {
        lines.push_back(&record);
    }
    return IndexFile::Serialize(static_cast<std::int32_t>(records.size()), lines);
}

TEST(NoteIdTest, TextRoundTripsAndOnlyItsOwnFormIsRead) {
    const NoteId id = NoteId::Random();
    EXPECT_FALSE(id.IsNull());
    EXPECT_NE(id, NoteId::Random());
    ASSERT_EQ(id.Text().size(), NoteId::TEXT_LENGTH);
    EXPECT_EQ(NoteId::FromText(id.Text()), id);
    for (const QByteArray& text :
         {QByteArray(), QByteArray(32, '0'), id.Text().toUpper(), id.Text().left(31),
          id.Text() + '0', QByteArray("g") + id.Text().mid(1)}) {
        EXPECT_FALSE(NoteId::FromText(text)) << text.constData();
    }
}

// The id file is written before the index; whichever index a crash leaves
// on the disk finds its own ids, and one the file was not written with
// finds none.
TEST(NoteIdFileTest, EachIndexFindsTheIdsWrittenWithIt) {
    const NoteInfo x;
    NoteInfo y;
    y.SetState(ALARM);
    const QByteArray old = IndexOf({x, y});
    const QByteArray moved = IndexOf({y, x});
    const QByteArray same = IndexOf({x, x});
    const NoteIdFile::Ids a = NoteIdFile::Fresh(2);
    const NoteIdFile::Ids b = {a[1], a[0]};
    const NoteIdFile::Ids grown = {a[0], a[1], NoteId::Random()};

    // A move: the new index, or the old one a crash kept.
    const QByteArray file = NoteIdFile::Compose(moved, b, old, a);
    EXPECT_EQ(NoteIdFile::IdsFor(file, moved), b);
    EXPECT_EQ(NoteIdFile::IdsFor(file, old), a);
    EXPECT_FALSE(NoteIdFile::IdsFor(file, same));
    // The same bytes in both: the one written last holds.
    EXPECT_EQ(NoteIdFile::IdsFor(NoteIdFile::Compose(same, b, same, a), same), b);
    // A note appended keeps the others' ids, stored once.
    const QByteArray appended = IndexOf({x, y, y});
    const QByteArray prefixed = NoteIdFile::Compose(appended, grown, old, a);
    EXPECT_TRUE(prefixed.contains(" prefix\n"));
    EXPECT_EQ(prefixed.count('\n'), 1 + 1 + 3 + 1);
    EXPECT_EQ(NoteIdFile::IdsFor(prefixed, old), a);
    EXPECT_EQ(NoteIdFile::IdsFor(prefixed, appended), grown);
    // Without a known previous one, only the new index.
    const QByteArray first = NoteIdFile::Compose(old, a, QByteArray(), std::nullopt);
    EXPECT_EQ(NoteIdFile::IdsFor(first, old), a);
    EXPECT_FALSE(NoteIdFile::IdsFor(first, moved));

    // Damage of any kind is no ids at all, never some of them.
    for (int cut = 0; cut < file.size(); cut += 7) {
        EXPECT_FALSE(NoteIdFile::IdsFor(file.left(cut), moved)) << "cut at " << cut;
    }
    QByteArray flipped = file;
    flipped[file.indexOf('\n', 20) + 3] = 'z';
    EXPECT_FALSE(NoteIdFile::IdsFor(flipped, moved));
    EXPECT_FALSE(NoteIdFile::IdsFor(QByteArray("padwick-note-ids 2\n"), moved));
}

// Lines copied from a file composed before are those written anew, and
// only ever for the very ids that file listed.
TEST(NoteIdFileTest, LinesTakenFromAnEarlierFileAreThoseWrittenAnew) {
    const NoteInfo x;
    NoteInfo y;
    y.SetState(ALARM);
    const QByteArray old = IndexOf({x, y});
    const QByteArray moved = IndexOf({y, x});
    const NoteIdFile::Ids a = NoteIdFile::Fresh(2);
    const NoteIdFile::Ids b = {a[1], a[0]};
    const NoteIdFile::Ids three = {a[0], a[1], NoteId::Random()};
    const QByteArray earlier = NoteIdFile::Compose(old, a, QByteArray(), std::nullopt);
    struct Case {
        const char* name;
        NoteIdFile::Ids ids;
        QByteArray composed;  // the earlier file as given
    };
    const Case cases[] = {
        {"the same ids", a, earlier},    {"the same ids in another order", b, earlier},
        {"one more id", three, earlier}, {"a file cut short", a, earlier.left(earlier.size() - 40)},
        {"no file", a, QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteIdFile::KnownDigests known{};
        known.composed = c.composed;
        known.composedIds = &a;
        EXPECT_EQ(NoteIdFile::Compose(moved, c.ids, old, a, known),
                  NoteIdFile::Compose(moved, c.ids, old, a));
    }
}

class NoteIdCollectionTest : public NoteBookFixture {
protected:
    std::vector<NoteId> Ids(NoteBook& b) const {
        std::vector<NoteId> ids;
        for (int i = 0; i < b.Count(); ++i) {
            ids.push_back(b.IdAt(i));
        }
        return ids;
    }
};

TEST_F(NoteIdCollectionTest, IdsFollowTheirNotesThroughEveryRenumbering) {
    MakeNotes(4);
    const std::vector<NoteId> made = Ids(*book);
    EXPECT_EQ(std::set<NoteId>(made.begin(), made.end()).size(), 4u);
    book.reset();
    book = Open();
    EXPECT_EQ(Ids(*book), made);

    book->GoTo(0);
    book->MoveCurrent(3);
    EXPECT_EQ(Ids(*book), (std::vector<NoteId>{made[1], made[2], made[3], made[0]}));
    book->GoTo(1);
    book->DeleteCurrent();
    const std::vector<NoteId> after = {made[1], made[3], made[0]};
    EXPECT_EQ(Ids(*book), after);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(book->PositionOf(after[static_cast<std::size_t>(i)]), i);
    }
    EXPECT_EQ(book->PositionOf(made[2]), -1);
    EXPECT_EQ(book->RecordOf(made[2]), nullptr);
    book.reset();
    book = Open();
    EXPECT_EQ(Ids(*book), after);
    auto notifier = Open(false);
    EXPECT_EQ(Ids(*notifier), after);
}

// Each write's id file names the index it replaces, also one this
// collection wrote itself just before; a write stopped between the two
// files (a power cut) leaves that index, which still finds its own ids.
TEST_F(NoteIdCollectionTest, EachWriteNamesTheIndexItReplaces) {
    MakeNotes(4);
    const std::vector<NoteId> made = Ids(*book);
    const QString index = QStringLiteral("/note.info");
    for (int minute : {17, 18, 19}) {
        const QByteArray before = Bytes(index);
        *book->RecordAt(minute % 4) = Reminder(DISMISS, minute);
        ASSERT_TRUE(book->MergeAndWriteIndex());
        EXPECT_EQ(Bytes(QStringLiteral("/note.ids")),
                  NoteIdFile::Compose(Bytes(index), made, before, made))
            << minute;
    }
    const QByteArray before = Bytes(index);
    *book->RecordAt(0) = Reminder(DISMISS, 20);
    ASSERT_TRUE(book->MergeAndWriteIndex());
    Put(index, before);
    book.reset();
    book = Open();
    EXPECT_EQ(Ids(*book), made);
}

// The collection that wrote the index reads it again, as it does at every
// look at the notes: the ids it finds are the ones it wrote, after a change
// that kept the places and after one that renumbered them.
TEST_F(NoteIdCollectionTest, ACollectionReadsBackTheIdsItWroteItself) {
    MakeNotes(4);
    const std::vector<NoteId> made = Ids(*book);
    *book->RecordAt(2) = Reminder(DISMISS, 17);
    ASSERT_TRUE(book->MergeAndWriteIndex());
    ASSERT_TRUE(book->ReadIndex());
    EXPECT_EQ(Ids(*book), made);
    book->GoTo(0);
    book->MoveCurrent(3);
    const std::vector<NoteId> moved = {made[1], made[2], made[3], made[0]};
    ASSERT_TRUE(book->ReadIndex());
    EXPECT_EQ(Ids(*book), moved);
    *book->RecordAt(1) = Reminder(DISMISS, 18);
    ASSERT_TRUE(book->MergeAndWriteIndex());
    ASSERT_TRUE(book->ReadIndex());
    EXPECT_EQ(Ids(*book), moved);
    auto notifier = Open(false);
    EXPECT_EQ(Ids(*notifier), moved);
}

// A folder of an older version, or one whose id file is lost: the notes get
// ids once, which both programs then keep.
TEST_F(NoteIdCollectionTest, ACollectionWithoutIdsGetsThemOnce) {
    MakeNotes(3);
    book.reset();
    ASSERT_TRUE(QFile::remove(folder + NoteIdFile::FILE_NAME));
    const QByteArray index = Bytes(QStringLiteral("/note.info"));

    auto notifier = Open(false);
    book = Open();
    const std::vector<NoteId> given = Ids(*book);
    EXPECT_EQ(Bytes(QStringLiteral("/note.info")), index);
    ASSERT_TRUE(Exists(NoteIdFile::FILE_NAME));
    // The notifier had given its own meanwhile; the written ones hold, and
    // its change reaches the note it meant.
    *notifier->RecordAt(1) = Reminder(DISMISS, 41);
    ASSERT_TRUE(notifier->MergeAndWriteIndex());
    EXPECT_EQ(Ids(*notifier), given);
    EXPECT_TRUE(StoredIndex().records[1].IsSameAs(Reminder(DISMISS, 41)));
    book.reset();
    book = Open();
    EXPECT_EQ(Ids(*book), given);

    // An index another program wrote without ids: the old ones are not
    // trusted for it.
    QByteArray foreign = index;
    foreign[IndexFile::HEADER_LENGTH] = '1';
    Put(QStringLiteral("/note.info"), foreign);
    book.reset();
    book = Open();
    for (const NoteId& id : Ids(*book)) {
        EXPECT_EQ(std::count(given.begin(), given.end(), id), 0);
    }
}

// The user's scenario: note X rings in the notifier; in the note program
// note Y gets a reminder at the same minute, so that both records read
// alike, and X is deleted. The notifier's dismissal of X must not land on Y.
TEST_F(NoteIdCollectionTest, ADismissalNeverLandsOnAnotherNoteThatLooksTheSame) {
    MakeNotes(3);
    book->GoTo(0);
    book->SetCurrentReminder(Reminder(ALARM, 40));  // X
    auto notifier = Open(false);
    const NoteId x = notifier->IdAt(0);
    book->GoTo(2);
    book->SetCurrentReminder(Reminder(ALARM, 40));  // Y, at the same minute
    book->GoTo(0);
    book->DeleteCurrent();

    std::vector<QString> said;
    notifier->SetNoticeReport([&](const QString& text) { said.push_back(text); });
    notifier->RecordOf(x)->SetState(DISMISS);
    ASSERT_TRUE(notifier->MergeAndWriteIndex());
    const IndexFile::Contents stored = StoredIndex();
    ASSERT_EQ(stored.count, 2);
    EXPECT_TRUE(stored.records[1].IsSameAs(Reminder(ALARM, 40))) << "Y took X's dismissal";
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said[0].contains(QStringLiteral("was deleted"))) << qPrintable(said[0]);
    EXPECT_EQ(notifier->PositionOf(x), -1);
}

// Reminders at the same minute are common (9:00): a renumbering in the note
// program loses none of the notifier's snoozes of them.
TEST_F(NoteIdCollectionTest, NotesDueAtTheSameMinuteKeepTheirChangesThroughARenumbering) {
    MakeNotes(4);
    for (int i = 1; i < 4; ++i) {
        book->GoTo(i);
        book->SetCurrentReminder(Reminder(ALARM, 30));
    }
    auto notifier = Open(false);
    const NoteId second = notifier->IdAt(2);
    const NoteId third = notifier->IdAt(3);
    book->GoTo(3);
    book->MoveCurrent(0);
    book->GoTo(2);
    book->DeleteCurrent();  // the note first at 1
    *notifier->RecordOf(second) = Reminder(SNOOZE, 30, 35);
    notifier->RecordOf(third)->SetState(DISMISS);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(notifier->MergeAndWriteIndex());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(book->MergeAndWriteIndex());
    book.reset();
    book = Open();
    ASSERT_EQ(book->Count(), 3);
    EXPECT_TRUE(book->RecordOf(second)->IsSameAs(Reminder(SNOOZE, 30, 35)));
    EXPECT_TRUE(book->RecordOf(third)->IsSameAs(Reminder(DISMISS, 30)));
    // Each by its page too: the note that was 2 is now 2, the one that was 3 is now 0.
    EXPECT_EQ(book->PositionOf(third), 0);
    EXPECT_EQ(FileMark(0), NoteColour(3));
    EXPECT_EQ(book->PositionOf(second), 2);
    EXPECT_EQ(FileMark(2), NoteColour(2));
}

// The notifier shows the page of the note it rings for, looked up when it
// shows it, wherever the note program has put it meanwhile.
TEST_F(NoteIdCollectionTest, TheNotifierShowsTheNotesOwnPageAfterARenumbering) {
    MakeNotes(4);
    auto notifier = Open(false);
    const NoteId last = notifier->IdAt(3);
    const NoteId first = notifier->IdAt(0);
    book->GoTo(3);
    book->MoveCurrent(1);
    book->GoTo(0);
    book->DeleteCurrent();
    ASSERT_NE(notifier->ShowNote(last), nullptr);
    EXPECT_EQ(Shown(*notifier), NoteColour(3));
    EXPECT_EQ(notifier->CurrentIndex(), 0);
    EXPECT_EQ(notifier->ShowNote(first), nullptr);
    EXPECT_NE(Shown(*notifier), NoteColour(3));
}

struct ShuffleCase {
    const char* name;
    std::vector<PageShuffle::Wanted> wanted;
    std::map<QString, QByteArray> found;
    PageShuffle::Progress progress;
};

// Applies the steps to `found` as the disk would, failing where the disk
// would refuse (a rename onto a name in use, a file that is not there).
bool Apply(const std::vector<PageShuffle::Step>& steps, std::map<QString, QByteArray>& files) {
    for (const PageShuffle::Step& step : steps) {
        if (files.count(step.from) == 0 || (!step.to.isEmpty() && files.count(step.to) != 0)) {
            return false;
        }
        if (!step.to.isEmpty()) {
            files[step.to] = files[step.from];
        }
        files.erase(step.from);
    }
    return true;
}

TEST(PageShuffleTest, BringsTheFilesWhereTheRecordWantsThemOrLeavesThem) {
    const QString f0 = QStringLiteral("notefile0.dat");
    const QString f1 = QStringLiteral("notefile1.dat");
    const QString f2 = QStringLiteral("notefile2.dat");
    const QString temp = QStringLiteral("notetemp.dat");
    // Move 0 to the end of three: a, b, c become b, c, a.
    const std::vector<PageShuffle::Wanted> move = {{"a", f0, f2}, {"b", f1, f0}, {"c", f2, f1}};
    // Delete 0 of three.
    const std::vector<PageShuffle::Wanted> remove = {{"a", f0, ""}, {"b", f1, f0}, {"c", f2, f1}};
    // Two pages alike: either may take either place.
    const std::vector<PageShuffle::Wanted> alike = {{"a", f0, ""}, {"a", f1, f0}, {"c", f2, f1}};
    using P = PageShuffle::Progress;
    const ShuffleCase cases[] = {
        {"move not begun", move, {{f0, "a"}, {f1, "b"}, {f2, "c"}}, P::NotBegun},
        {"move: first file aside", move, {{temp, "a"}, {f1, "b"}, {f2, "c"}}, P::Begun},
        {"move: half way", move, {{temp, "a"}, {f0, "b"}, {f2, "c"}}, P::Begun},
        {"move: all but the last", move, {{temp, "a"}, {f0, "b"}, {f1, "c"}}, P::Begun},
        {"move: done", move, {{f2, "a"}, {f0, "b"}, {f1, "c"}}, P::Begun},
        {"delete not begun", remove, {{f0, "a"}, {f1, "b"}, {f2, "c"}}, P::NotBegun},
        {"delete: removed", remove, {{f1, "b"}, {f2, "c"}}, P::Begun},
        {"delete: one moved", remove, {{f0, "b"}, {f2, "c"}}, P::Begun},
        {"delete: done", remove, {{f0, "b"}, {f1, "c"}}, P::Begun},
        {"alike: removed", alike, {{f1, "a"}, {f2, "c"}}, P::Begun},
        {"alike: not begun", alike, {{f0, "a"}, {f1, "a"}, {f2, "c"}}, P::NotBegun},
        {"another page", move, {{temp, "a"}, {f0, "b"}, {f2, "x"}}, P::Unmatched},
        {"a page missing", move, {{temp, "a"}, {f0, "b"}}, P::Unmatched},
        {"a page too many", remove, {{f0, "b"}, {f1, "c"}, {f2, "x"}}, P::Unmatched},
        {"a leftover in the spare name", remove, {{f0, "b"}, {f2, "c"}, {temp, "x"}}, P::Begun},
    };
    for (const ShuffleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PageShuffle::Plan plan = PageShuffle::Work(c.wanted, c.found, temp);
        ASSERT_EQ(plan.progress, c.progress) << qPrintable(plan.reason);
        if (plan.progress != P::Begun) {
            EXPECT_TRUE(plan.steps.empty());
            continue;
        }
        std::map<QString, QByteArray> files = c.found;
        ASSERT_TRUE(Apply(plan.steps, files));
        std::map<QString, QByteArray> expected;
        for (const PageShuffle::Wanted& w : c.wanted) {
            if (!w.to.isEmpty()) {
                expected[w.to] = w.content;
            }
        }
        if (c.found.count(temp) != 0 && c.found.at(temp) == "x") {
            expected[temp] = "x";  // not the record's: left alone
        }
        EXPECT_EQ(files, expected);
    }
}

}  // namespace

namespace {

// Known values of the hash, and the same value however the bytes arrive.
TEST(Xxh64Test, KnownValuesAndPieceByPiece) {
    const auto hash = [](const std::string& text) {
        Xxh64 h;
        h.Add(text.data(), text.size());
        return h.Digest();
    };
    EXPECT_EQ(hash(""), 0xEF46DB3751D8E999ULL);
    EXPECT_EQ(hash("abc"), 0x44BC2CF5AD770999ULL);
    std::vector<unsigned char> bytes(100003);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<unsigned char>(i * 31 + (i >> 7));
    }
    Xxh64 whole;
    whole.Add(bytes.data(), bytes.size());
    // The low half is the checksum zstd --check writes for the same bytes.
    EXPECT_EQ(whole.Digest(), 0xB5A8177D3B98A18AULL);
    Xxh64 pieces;
    std::size_t at = 0;
    for (std::size_t step = 1; at < bytes.size(); step = step * 3 % 97 + 1) {
        const std::size_t n = std::min(step, bytes.size() - at);
        pieces.Add(bytes.data() + at, n);
        at += n;
    }
    EXPECT_EQ(pieces.Digest(), whole.Digest());
}

}  // namespace
