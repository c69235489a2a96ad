// SPDX-License-Identifier: GPL-3.0-or-later
// Page files and the index against plain file I/O of the same bytes, timed
// alternately in the same run.
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>
#include <vector>

#include "BenchTable.h"
#include "IndexFile.h"
#include "NoteBook.h"

namespace {

constexpr int PAGE_WIDTH = 1920;
constexpr int PAGE_HEIGHT = 1080;
constexpr int NOTES = 10000;

void WriteRaw(const QString& path, const char* bytes, std::size_t size, bool durable) {
    const QString temporary = path + QStringLiteral(".tmp");
    const QByteArray name = QFile::encodeName(durable ? temporary : path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || ::write(fd, bytes, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    if (durable) {
        ::fsync(fd);
    }
    ::close(fd);
    if (durable) {
        // Durable means the rename too: the folder is synced after it.
        ::rename(name.constData(), QFile::encodeName(path).constData());
        const int folder =
            ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY);
        ::fsync(folder);
        ::close(folder);
    }
}

void ReadRaw(const QString& path, char* into, std::size_t size) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0 || ::read(fd, into, size) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    ::close(fd);
}

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A page of the given size with ink over all of it.
void Scribble(NotePage& page) {
    const Pen pen(5, 0x202020);
    const Pen* previous = page.SelectPen(&pen);
    for (int y = 0; y < page.Height(); y += 8) {
        page.DrawLine(0, y, page.Width() - 1, (y * 7) % page.Height());
    }
    page.SelectPen(previous);
}

void PageRows(const QString& root) {
    const QString folder = root + QStringLiteral("/pages");
    QDir().mkpath(folder);
    NoteBook book(nullptr, PAGE_WIDTH, PAGE_HEIGHT);
    book.SetSavePath(folder);
    book.NewPage(nullptr);
    book.ReadIndex();
    Scribble(*book.Page());
    book.SaveCurrent();
    const QByteArray bytes = FileBytes(book.PagePath(0));
    std::vector<char> into(static_cast<std::size_t>(bytes.size()));
    const QString raw = root + QStringLiteral("/raw.dat");
    const auto saveLoad = [&] {
        book.Page()->SetDirty(true);
        book.SaveCurrent();
        book.LoadPage(0);
    };
    for (const bool durable : {true, false}) {
        const auto rawIo = [&] {
            WriteRaw(raw, bytes.constData(), static_cast<std::size_t>(bytes.size()), durable);
            ReadRaw(raw, into.data(), into.size());
        };
        bench::Row(
            "save + load 1920x1080 inked",
            durable ? "raw write+fsync+rename+fsync dir, read" : "raw write + read (no fsync)",
            bench::Interleave(saveLoad, rawIo, 15, 1.0), durable ? 1.2 : 0);
    }

    // The same page stored upright: it is read with a quarter turn.
    NoteBook tall(nullptr, PAGE_HEIGHT, PAGE_WIDTH);
    const QString tallFolder = root + QStringLiteral("/tall");
    QDir().mkpath(tallFolder);
    tall.SetSavePath(tallFolder);
    tall.NewPage(nullptr);
    tall.ReadIndex();
    Scribble(*tall.Page());
    tall.SaveCurrent();
    QFile::remove(book.PagePath(0));
    QFile::copy(tall.PagePath(0), book.PagePath(0));
    const QByteArray tallBytes = FileBytes(book.PagePath(0));
    std::vector<char> tallInto(static_cast<std::size_t>(tallBytes.size()));
    bench::Row("load with quarter turn 1080x1920 -> 1920x1080", "raw read",
               bench::Interleave(
                   [&] { book.LoadPage(0); },
                   [&] { ReadRaw(book.PagePath(0), tallInto.data(), tallInto.size()); }, 15, 1.0),
               0);
}

void IndexRows(const QString& root) {
    const QString folder = root + QStringLiteral("/index");
    QDir().mkpath(folder);
    std::vector<NoteInfo> records(NOTES);
    std::vector<const NoteInfo*> pointers;
    for (int i = 0; i < NOTES; ++i) {
        records[i].SetState(static_cast<std::int8_t>(i % 4));
        records[i].SetAlarmDate(2030, 1 + i % 12, 1 + i % 28);
        records[i].SetAlarmTime(i % 24, i % 60);
        pointers.push_back(&records[i]);
    }
    const QByteArray bytes = IndexFile::Serialize(NOTES, pointers);
    const QString indexPath = folder + QStringLiteral("/note.info");
    WriteRaw(indexPath, bytes.constData(), static_cast<std::size_t>(bytes.size()), true);
    NoteBook book(nullptr, 8, 6);
    book.SetSavePath(folder);
    book.NewPage(nullptr);
    book.Page()->SetDirty(false);
    // A change each time, so that the write is made: an unchanged index is
    // not written again.
    std::int8_t state = 0;
    const auto readWrite = [&] {
        book.ReadIndex();
        state = static_cast<std::int8_t>((state + 1) % 4);
        book.RecordAt(0)->SetState(state);
        book.MergeAndWriteIndex();
    };
    std::vector<char> into(static_cast<std::size_t>(bytes.size()));
    const QString raw = root + QStringLiteral("/raw.info");
    for (const bool durable : {true, false}) {
        const auto rawIo = [&] {
            ReadRaw(indexPath, into.data(), into.size());
            WriteRaw(raw, into.data(), into.size(), durable);
        };
        // No aim on these ratios: the cycle writes two files durably, the
        // baseline one, so it costs at least twice the baseline. The row
        // below compares it with both files written alike.
        bench::Row(
            "index of 10,000 notes and their ids, read + write",
            durable ? "raw read, write+fsync+rename+fsync dir" : "raw read + write (no fsync)",
            bench::Interleave(readWrite, rawIo, 15, 1.0), 0, durable ? 5.0 : 0);
    }
    // The ids go to a file of their own, written as durably as the index
    // and before it: the least the two files cost is twice the above.
    readWrite();
    const QString idsPath = folder + QStringLiteral("/note.ids");
    const QByteArray idsBytes = FileBytes(idsPath);
    std::vector<char> idsInto(static_cast<std::size_t>(idsBytes.size()));
    const QString rawIds = root + QStringLiteral("/raw.ids");
    const auto rawBoth = [&] {
        ReadRaw(indexPath, into.data(), into.size());
        ReadRaw(idsPath, idsInto.data(), idsInto.size());
        WriteRaw(rawIds, idsInto.data(), idsInto.size(), true);
        WriteRaw(raw, into.data(), into.size(), true);
    };
    bench::Row("index of 10,000 notes and their ids, read + write",
               "raw read of both, each write+fsync+rename+fsync dir",
               bench::Interleave(readWrite, rawBoth, 15, 1.0), 1.5);
    if (book.Count() != NOTES) {
        std::fprintf(stderr, "the index did not round-trip\n");
        std::exit(1);
    }
}

// Moving the first of MOVED inked notes to the end renames every page file,
// after recording each by its content so that a kill or a copy of the folder
// mid-way is finished right, and writes the index and the ids durably.
void MoveRows(const QString& root) {
    constexpr int MOVED = 20;
    const QString folder = root + QStringLiteral("/move");
    QDir().mkpath(folder);
    NoteBook book(nullptr, PAGE_WIDTH, PAGE_HEIGHT);
    book.SetSavePath(folder);
    book.NewPage(nullptr);
    book.ReadIndex();
    for (int i = 0; i < MOVED; ++i) {
        if (i > 0) {
            book.NewPage(nullptr);
        }
        Scribble(*book.Page());
        book.Page()->PlotPixel(i, 0, 0x102030);
        book.SaveCurrent();
    }
    const auto move = [&] {
        book.GoTo(0);
        book.MoveCurrent(MOVED - 1);
    };
    // What any move must do at least: show the note moved.
    const auto load = [&] { book.LoadPage(MOVED - 1); };
    bench::Row("move note 1 of 20 inked 1920x1080 to the end", "load of one page",
               bench::Interleave(move, load, 9, 0.0), 0, 200);
}

// The resident memory of this process, in KB.
long ResidentKb() {
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (QByteArray line = file.readLine(); !line.isEmpty(); line = file.readLine()) {
        if (line.startsWith("Rss:")) {
            return line.mid(4).trimmed().split(' ').front().toLong();
        }
    }
    return 0;
}

// What the ink layer of a 1920x1080 page costs in resident memory: drawn
// on (and shown), then loaded from the file so made into a fresh page (and
// shown). Each is measured twice, the first time only to let the
// allocator's own pools grow.
void InkMemoryRows(const QString& root) {
    struct Case {
        const char* name;
        void (*draw)(NotePage&);
    };
    const Case cases[] = {
        {"empty", [](NotePage& page) { page.PlotPixel(0, 0, KeyColour); }},
        {"one stroke",
         [](NotePage& page) {
             const Pen pen(3, 0x202020);
             const Pen* previous = page.SelectPen(&pen);
             page.DrawLine(100, 100, 400, 160);
             page.SelectPen(previous);
         }},
        {"scribbled all over", [](NotePage& page) { Scribble(page); }},
    };
    const auto screen = Bitmap::CreateCompatible(PAGE_WIDTH, PAGE_HEIGHT);
    screen->Prefault();
    DrawingContext screenDC(screen.get());
    for (const Case& c : cases) {
        const QString folder = root + QStringLiteral("/memory-") + QString::fromLatin1(c.name);
        QDir().mkpath(folder);
        long drawn = 0;
        long loaded = 0;
        // What the layer itself holds: the growth of the process can hide
        // packed pages in heap memory freed by the round before.
        long drawnHeld = 0;
        long loadedHeld = 0;
        for (int round = 0; round < 2; ++round) {
            {
                NoteBook book(nullptr, PAGE_WIDTH, PAGE_HEIGHT);
                book.SetSavePath(folder);
                // The index first, as the programs do: a blank page made
                // before it is known stands for no file and is never saved.
                book.ReadIndex();
                book.NewPage(nullptr);
                const long before = ResidentKb();
                c.draw(*book.Page());
                book.Page()->Render(&screenDC);
                drawn = ResidentKb() - before;
                drawnHeld = static_cast<long>(book.Page()->InkBytesHeld() / 1024);
                book.SaveCurrent();
            }
            NoteBook book(nullptr, PAGE_WIDTH, PAGE_HEIGHT);
            book.SetSavePath(folder);
            book.ReadIndex();
            book.NewPage(nullptr);
            book.Page()->SetDirty(false);
            const long before = ResidentKb();
            book.LoadPage(0);
            book.Page()->Render(&screenDC);
            loaded = ResidentKb() - before;
            loadedHeld = static_cast<long>(book.Page()->InkBytesHeld() / 1024);
        }
        const std::string name = c.name;
        const long aim = name == "empty" ? 64 : name == "one stroke" ? 512 : -1;
        bench::CountRow("ink KB resident, 1920x1080 " + name + ", drawn", drawn, aim);
        bench::CountRow("ink KB resident, 1920x1080 " + name + ", loaded", loaded, aim);
        bench::CountRow("  ink KB held by the layer, " + name + ", drawn", drawnHeld, aim);
        bench::CountRow("  ink KB held by the layer, " + name + ", loaded", loadedHeld, aim);
    }
}

}  // namespace

int main() {
    QTemporaryDir root;
    InkMemoryRows(root.path());
    PageRows(root.path());
    IndexRows(root.path());
    MoveRows(root.path());
    return 0;
}
