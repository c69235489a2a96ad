// Page files and the index against plain file I/O of the same bytes in the
// same run. The ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <string>
#include <vector>

#include "IndexFile.h"
#include "NoteBook.h"
#include "RatioReport.h"

namespace {

constexpr int PAGE_WIDTH = 1920;
constexpr int PAGE_HEIGHT = 1080;
constexpr int NOTES = 10000;

QTemporaryDir& Folder() {
    static QTemporaryDir folder;
    return folder;
}

// A collection with one 1920 × 1080 note with some ink, saved once.
NoteBook& PageBook() {
    static NoteBook* book = [] {
        const QString path = Folder().path() + QStringLiteral("/pages");
        QDir().mkpath(path);
        auto* b = new NoteBook(nullptr, PAGE_WIDTH, PAGE_HEIGHT);
        b->SetSavePath(path);
        b->NewPage(nullptr);
        b->ReadIndex();
        for (int x = 0; x < PAGE_WIDTH; x += 3) {
            b->Page()->PlotPixel(x, x % PAGE_HEIGHT, 0x202020);
        }
        b->SaveCurrent();
        return b;
    }();
    return *book;
}

QByteArray PageBytes() {
    QFile file(PageBook().PagePath(0));
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

void WriteRaw(const QString& path, const QByteArray& bytes, bool durable) {
    const QString temporary = path + QStringLiteral(".tmp");
    const QByteArray name = QFile::encodeName(durable ? temporary : path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (::write(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) != bytes.size()) {
        std::abort();
    }
    if (durable) {
        ::fsync(fd);
    }
    ::close(fd);
    if (durable) {
        ::rename(name.constData(), QFile::encodeName(path).constData());
    }
}

void ReadRaw(const QString& path, QByteArray& into) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (::read(fd, into.data(), static_cast<std::size_t>(into.size())) != into.size()) {
        std::abort();
    }
    ::close(fd);
}

void BM_SavePage(benchmark::State& state) {
    NoteBook& book = PageBook();
    for (auto _ : state) {
        benchmark::DoNotOptimize(book.SaveCurrent());
    }
}
BENCHMARK(BM_SavePage)->Unit(benchmark::kMillisecond);

void BM_RawWrite(benchmark::State& state) {
    const QByteArray bytes = PageBytes();
    const QString path = Folder().path() + QStringLiteral("/raw.dat");
    for (auto _ : state) {
        WriteRaw(path, bytes, false);
    }
}
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond);

void BM_RawWriteDurable(benchmark::State& state) {
    const QByteArray bytes = PageBytes();
    const QString path = Folder().path() + QStringLiteral("/raw.dat");
    for (auto _ : state) {
        WriteRaw(path, bytes, true);
    }
}
BENCHMARK(BM_RawWriteDurable)->Unit(benchmark::kMillisecond);

void BM_LoadPage(benchmark::State& state) {
    NoteBook& book = PageBook();
    for (auto _ : state) {
        benchmark::DoNotOptimize(book.LoadPage(0));
    }
}
BENCHMARK(BM_LoadPage)->Unit(benchmark::kMillisecond);

void BM_RawRead(benchmark::State& state) {
    const QByteArray bytes = PageBytes();
    const QString path = Folder().path() + QStringLiteral("/raw.dat");
    WriteRaw(path, bytes, false);
    QByteArray into(bytes.size(), '\0');
    for (auto _ : state) {
        ReadRaw(path, into);
        benchmark::DoNotOptimize(into.data());
    }
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond);

// The read plus the one conversion a load cannot avoid: 24-bit file pixels
// into the 32-bit ink layer.
void BM_RawReadAndConvert(benchmark::State& state) {
    const QByteArray bytes = PageBytes();
    const QString path = Folder().path() + QStringLiteral("/raw.dat");
    WriteRaw(path, bytes, false);
    auto dib = Bitmap::CreateDibSection(PAGE_WIDTH, PAGE_HEIGHT);
    auto screen = Bitmap::CreateCompatible(PAGE_WIDTH, PAGE_HEIGHT);
    DrawingContext from;
    DrawingContext to;
    from.SelectBitmap(dib.get());
    to.SelectBitmap(screen.get());
    for (auto _ : state) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (::pread(fd, dib->Bits(), dib->ByteCount(), 14) < 0) {
            std::abort();
        }
        ::close(fd);
        to.BitBlt(0, 0, PAGE_WIDTH, PAGE_HEIGHT, from, 0, 0);
        benchmark::DoNotOptimize(screen->Bits());
    }
}
BENCHMARK(BM_RawReadAndConvert)->Unit(benchmark::kMillisecond);

void BM_ReadAndWriteIndex(benchmark::State& state) {
    const QString path = Folder().path() + QStringLiteral("/index");
    QDir().mkpath(path);
    std::vector<NoteInfo> records(NOTES);
    std::vector<const NoteInfo*> pointers;
    for (int i = 0; i < NOTES; ++i) {
        records[i].SetState(static_cast<std::int8_t>(i % 4));
        records[i].SetAlarmDate(2030, 1 + i % 12, 1 + i % 28);
        records[i].SetAlarmTime(i % 24, i % 60);
        pointers.push_back(&records[i]);
    }
    WriteRaw(path + QStringLiteral("/note.info"), IndexFile::Serialize(NOTES, pointers), false);
    NoteBook book(nullptr, 8, 6);
    book.SetSavePath(path);
    book.NewPage(nullptr);
    book.Page()->SetDirty(false);
    for (auto _ : state) {
        book.ReadIndex();
        book.WriteIndex();
    }
    if (book.Count() != NOTES) {
        state.SkipWithError("the index did not round-trip");
    }
}
BENCHMARK(BM_ReadAndWriteIndex)->Unit(benchmark::kMillisecond);

void BM_RawIndexReadWrite(benchmark::State& state) {
    const QString path = Folder().path() + QStringLiteral("/index/note.info");
    QByteArray bytes(5 + NOTES * IndexFile::LINE_LENGTH, '0');
    WriteRaw(path, bytes, true);
    for (auto _ : state) {
        ReadRaw(path, bytes);
        WriteRaw(path, bytes, true);
    }
}
BENCHMARK(BM_RawIndexReadWrite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithRatios(
        argc, argv,
        {{"BM_SavePage", "BM_RawWriteDurable", "save page / raw write, both synced and renamed",
          1.5},
         {"BM_SavePage", "BM_RawWrite", "save page / raw write without sync (reference)", 0},
         {"BM_LoadPage", "BM_RawRead", "load page / raw read", 1.5},
         {"BM_LoadPage", "BM_RawReadAndConvert", "load page / raw read + pixel conversion", 1.5},
         {"BM_ReadAndWriteIndex", "BM_RawIndexReadWrite",
          "index read + write / raw read + synced write (reference)", 0}});
}
