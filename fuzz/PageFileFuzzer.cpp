// SPDX-License-Identifier: GPL-3.0-or-later
// The page file reader over any bytes, and the round trip: a page that was
// read, written and read again holds the same pixels and writes the same
// file.
//
// The first input byte chooses the page's width (1 + its low six bits) and
// the reading options, the second its height; the rest is the page file. The
// page stays at most 64 × 64, so the reader never takes more memory than
// about the input's size (a larger image must be held by the file).
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FileError.h"
#include "FuzzCheck.h"
#include "MessagePresenter.h"
#include "OffscreenSurface.h"
#include "PageFile.h"
#include "StoreFiles.h"

namespace {

class CountingPresenter : public MessagePresenter {
public:
    void ShowMessage(const QString&, const QString&) override { ++messages; }
    int AskYesNo(const QString&, const QString&) override { return IDNO; }
    int messages = 0;
};

// A page of its own colours, none of them the reduced key colour.
struct Page {
    Page(int width, int height, int shade) {
        ink = surface.Create(width, height, nullptr);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                ink->SetPixel(x, y, MakeColour(x * 4, y * 4, shade));
            }
        }
        surface.Describe(info);
    }

    std::vector<std::uint8_t> Pixels() const {
        std::vector<std::uint8_t> pixels;
        const std::size_t rowBytes = static_cast<std::size_t>(info.width) * 4;
        for (int y = 0; y < info.height; ++y) {
            const std::uint8_t* row = info.pixels + static_cast<std::size_t>(info.bytesPerRow) * y;
            pixels.insert(pixels.end(), row, row + rowBytes);
        }
        return pixels;
    }

    OffscreenSurface surface;
    DrawingContext* ink = nullptr;
    BitmapInfo info;
};

// The files written by the round trip live in memory where there is such a
// folder, and are removed at exit.
const QString& Folder() {
    static const QString folder = [] {
        QByteArray pattern = QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : "/tmp";
        pattern += "/page-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        static const QByteArray made = pattern;
        std::atexit([] {
            const QString path = QFile::decodeName(made);
            QFile::remove(path + QStringLiteral("/page.dat"));
            QDir().rmdir(path);
        });
        return QFile::decodeName(pattern);
    }();
    return folder;
}

PageFile::ReadResult ReadFd(int fd, Page& page, const PageFile::ReadOptions& options) {
    return PageFile::Read(fd, QStringLiteral("page.dat"), *page.ink, page.info, options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const int width = 1 + (data[0] & 0x3F);
    const int height = 1 + (data[1] & 0x3F);
    PageFile::ReadOptions options;
    options.blankUncovered = (data[0] & 0x40) != 0;
    options.reportCropping = (data[0] & 0x80) != 0;

    CountingPresenter presenter;
    MessagePresenter* const previous = MessagePresenter::Install(&presenter);

    const int input = ::memfd_create("page", 0);
    FUZZ_CHECK(input >= 0);
    for (std::size_t done = 2; done < size;) {
        const ssize_t n = ::write(input, data + done, size - done);
        FUZZ_CHECK(n > 0);
        done += static_cast<std::size_t>(n);
    }
    Page page(width, height, 0x40);
    const std::vector<std::uint8_t> before = page.Pixels();
    const PageFile::ReadResult result = ReadFd(input, page, options);
    ::close(input);
    if (result != PageFile::ReadResult::Loaded) {
        // Nothing of a refused or damaged file reaches the page.
        FUZZ_CHECK(page.Pixels() == before);
        FUZZ_CHECK(presenter.messages > 0);
        MessagePresenter::Install(previous);
        return 0;
    }

    const QString path = Folder() + QStringLiteral("/page.dat");
    PageFile::Write(path, *page.ink, page.info, height, width);
    const std::size_t length =
        PageFile::HEADER_LENGTH + static_cast<std::size_t>(width) * height * 3;
    const QByteArray written = StoreFiles::ReadAll(path, length + 1);
    FUZZ_CHECK(static_cast<std::size_t>(written.size()) == length);
    const std::int32_t sizes[2] = {height, width};
    FUZZ_CHECK(std::memcmp(written.constData(), "b1.00", 6) == 0);
    FUZZ_CHECK(std::memcmp(written.constData() + 6, sizes, sizeof sizes) == 0);

    Page again(width, height, 0x80);
    presenter.messages = 0;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(ReadFd(fd, again, PageFile::ReadOptions()) == PageFile::ReadResult::Loaded);
    ::close(fd);
    FUZZ_CHECK(presenter.messages == 0);
    FUZZ_CHECK(again.Pixels() == page.Pixels());

    PageFile::Write(path, *again.ink, again.info, height, width);
    FUZZ_CHECK(StoreFiles::ReadAll(path, length + 1) == written);
    MessagePresenter::Install(previous);
    return 0;
}
