// The note program's start-up: from constructing the window to the first
// painted page, with 100 stored notes of the page's size, and the resident
// memory once the page is painted. The baseline is reading one page file's
// bytes in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>

#include "NoteBook.h"
#include "NoteWindow.h"
#include "PageView.h"
#include "RatioReport.h"
#include "SettingsStore.h"

namespace {

constexpr int NOTES = 100;
const QRect SCREEN(0, 0, 1920, 1080);

QTemporaryDir& Home() {
    static QTemporaryDir home;
    return home;
}

QString DataFolder() {
    return Home().path() + QStringLiteral("/notes");
}

// Makes the data folder once: NOTES inked page files of the page's size.
void PrepareNotes() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    qputenv("XDG_CONFIG_HOME", (Home().path() + QStringLiteral("/config")).toLocal8Bit());
    SettingsStore().WriteSavePath(DataFolder());
    // A window shows the page size that start-up will use.
    NoteWindow probe;
    probe.SetWindowArea(SCREEN);
    probe.OnInitDialog();
    NoteBook* book = probe.GetNoteBook();
    for (int i = 0; i < NOTES; ++i) {
        NotePage* page = i == 0 ? book->Page() : book->NewPage(nullptr);
        for (int x = 0; x < page->Width(); x += 4) {
            page->PlotPixel(x, (x * (i + 1)) % page->Height(), 0x000000);
        }
    }
    probe.OnDestroy();
    SettingsStore().WriteRecentPage(NOTES / 2);
}

long ResidentKilobytes() {
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) {
        return 0;
    }
    char line[256];
    long kilobytes = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kilobytes = std::atol(line + 6);
        }
    }
    std::fclose(status);
    return kilobytes;
}

void BM_StartupToFirstPaint(benchmark::State& state) {
    PrepareNotes();
    long resident = 0;
    for (auto _ : state) {
        NoteWindow window;
        window.SetWindowArea(SCREEN);
        window.OnInitDialog();
        // Painting the view runs the first paint of the page.
        const QPixmap painted = window.GetPageView()->grab();
        benchmark::DoNotOptimize(painted.cacheKey());
        resident = ResidentKilobytes();
        state.PauseTiming();
        window.OnDestroy();
        state.ResumeTiming();
    }
    state.counters["rss_MB"] = static_cast<double>(resident) / 1024.0;
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ReadOnePageFile(benchmark::State& state) {
    PrepareNotes();
    const QString path = DataFolder() + QStringLiteral("/notefile0.dat");
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.constData());
    }
}
BENCHMARK(BM_ReadOnePageFile)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return RunWithRatios(argc, argv,
                         {{"BM_StartupToFirstPaint/iterations:10", "BM_ReadOnePageFile",
                           "start-up to first paint / raw read of one page file", 0}});
}
