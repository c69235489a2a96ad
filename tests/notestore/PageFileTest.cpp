// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <iterator>

#include "NotePage.h"
#include "PageFile.h"
#include "RecordingMessagePresenter.h"
#include "StoreFiles.h"

namespace {

constexpr COLORREF GREEN = 0x00FF00;

// A distinct colour for every pixel of an image up to 1024 wide.
COLORREF Source(int x, int y) {
    return MakeColour(x & 0xFF, y & 0xFF, (x >> 8) * 16 + (y >> 8));
}

// A page file as the format has it: header, then rows from the bottom up.
QByteArray MakeFile(const char* version, int width, int height) {
    QByteArray bytes(version, 6);
    const std::int32_t sizes[2] = {height, width};
    bytes.append(reinterpret_cast<const char*>(sizes), 8);
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x) {
            const COLORREF c = Source(x, row);
            bytes.append(static_cast<char>(BlueOf(c)));
            bytes.append(static_cast<char>(GreenOf(c)));
            bytes.append(static_cast<char>(RedOf(c)));
        }
    }
    return bytes;
}

class PageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        page.InkDC()->FillRect(0, 0, 240, 320, GREEN);
    }

    QString Store(const QByteArray& bytes) {
        const QString path = folder.filePath(QStringLiteral("page.dat"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }

    PageFile::ReadResult Read(const QByteArray& bytes,
                              const PageFile::ReadOptions& options = PageFile::ReadOptions()) {
        const QString path = Store(bytes);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        BitmapInfo info;
        page.InkBitmapInfo(info);
        const auto result = PageFile::Read(fd, path, *page.InkDC(), info, options);
        ::close(fd);
        return result;
    }

    // Pixels of the ink layer that differ from `expected`.
    int Mismatches(const std::function<COLORREF(int, int)>& expected) const {
        int wrong = 0;
        for (int y = 0; y < 320; ++y) {
            for (int x = 0; x < 240; ++x) {
                wrong += page.InkDC()->GetPixel(x, y) != expected(x, y);
            }
        }
        return wrong;
    }

    QTemporaryDir folder;
    RecordingMessagePresenter messages;
    NotePage page{nullptr, 240, 320};
};

TEST_F(PageFileTest, WritesHeaderAndBottomUpPixels) {
    page.Clear();
    page.PlotPixel(0, 0, 0x0000FF);      // red, top left
    page.PlotPixel(239, 319, 0xFF0000);  // blue, bottom right
    const QString path = folder.filePath(QStringLiteral("out.dat"));
    BitmapInfo info;
    page.InkBitmapInfo(info);
    PageFile::Write(path, *page.InkDC(), info, 320, 240);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 230414);
    EXPECT_EQ(bytes.left(14),
              QByteArray("\x62\x31\x2E\x30\x30\x00\x40\x01\x00\x00\xF0\x00\x00\x00", 14));
    // The bottom row comes first: its last pixel is blue; empty pixels hold
    // the key colour as blue, green, red.
    EXPECT_EQ(bytes.mid(14, 3), QByteArray("\xFF\x00\xFF", 3));
    EXPECT_EQ(bytes.mid(14 + 239 * 3, 3), QByteArray("\xFF\x00\x00", 3));
    EXPECT_EQ(bytes.mid(14 + 319 * 720, 3), QByteArray("\x00\x00\xFF", 3));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PageFileTest, OddWidthsRoundTripWithPackedRows) {
    NotePage odd(nullptr, 10, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            odd.PlotPixel(x, y, Source(x, y));
        }
    }
    const QString path = folder.filePath(QStringLiteral("odd.dat"));
    BitmapInfo info;
    odd.InkBitmapInfo(info);
    PageFile::Write(path, *odd.InkDC(), info, 6, 10);
    EXPECT_EQ(QFileInfo(path).size(), 14 + 10 * 6 * 3);

    NotePage back(nullptr, 10, 6);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_EQ(PageFile::Read(fd, path, *back.InkDC(), info), PageFile::ReadResult::Loaded);
    ::close(fd);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            EXPECT_EQ(back.InkDC()->GetPixel(x, y), Source(x, y)) << x << "," << y;
        }
    }
}

// A disk that fails after the header: nothing of the file reaches the page,
// of the page's size or not, and the failure is said.
TEST_F(PageFileTest, AReadThatFailsAfterTheHeaderLeavesThePageAsItWas) {
    StoreFiles::SetReadFault([](const QString&, off_t offset) { return offset > 0 ? EIO : 0; });
    for (const QSize size : {QSize(240, 320), QSize(200, 300)}) {
        SCOPED_TRACE(size.width());
        page.InkDC()->FillRect(0, 0, 240, 320, GREEN);
        messages.messages.clear();
        EXPECT_EQ(Read(MakeFile("b1.00", size.width(), size.height())),
                  PageFile::ReadResult::Failed);
        EXPECT_EQ(Mismatches([](int, int) { return GREEN; }), 0);
        ASSERT_EQ(messages.messages.size(), 1);
        EXPECT_TRUE(messages.messages[0].contains(QString::fromLocal8Bit(std::strerror(EIO))))
            << messages.messages[0].toStdString();
    }
    StoreFiles::SetReadFault({});
}

// The picture is written a band of rows at a time: pages of several bands,
// the last one short, with rows padded in memory (301 wide) and not (300),
// come out byte for byte as the format has them. Rows of other lengths than
// the converters' step of sixteen pixels cross the edges of the pieces the
// file is written in.
TEST_F(PageFileTest, PagesOfSeveralBandsAreWrittenByteForByte) {
    for (const int width : {1, 15, 16, 17, 33, 300, 301}) {
        SCOPED_TRACE(width);
        const int height = static_cast<int>(PageFile::SAVE_BAND_BYTES / (width * 3)) * 2 + 5;
        NotePage big(nullptr, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                big.PlotPixel(x, y, Source(x, y));
            }
        }
        const QString path = folder.filePath(QStringLiteral("big.dat"));
        BitmapInfo info;
        big.InkBitmapInfo(info);
        PageFile::Write(path, *big.InkDC(), info, height, width);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll() == MakeFile("b1.00\0", width, height));
    }
}

struct ReadCase {
    const char* name;
    QByteArray bytes;
    PageFile::ReadResult result;
    QString message;  // empty: none
    std::function<COLORREF(int, int)> expected;
};

TEST_F(PageFileTest, ReadsAdaptTheImageToThePage) {
    const auto unchanged = [](int, int) { return GREEN; };
    const auto same = [](int x, int y) { return Source(x, y); };
    const QByteArray full = MakeFile("b1.00", 240, 320);
    QByteArray notANumber = full;
    notANumber.replace(0, 6, QByteArray("bx.yz\0", 6));
    QByteArray absurd = MakeFile("b1.00", 1, 1);
    absurd.replace(6, 8, QByteArray("\xA0\x86\x01\x00\xA0\x86\x01\x00", 8));  // 100000 each
    QByteArray unbacked = MakeFile("b1.00", 1, 1);
    unbacked.replace(6, 8, QByteArray("\xD0\x07\x00\x00\xD0\x07\x00\x00", 8));  // 2000 × 2000
    QByteArray negative = MakeFile("b1.00", 1, 1);
    negative.replace(10, 4, QByteArray("\xF0\xFF\xFF\xFF", 4));

    const ReadCase cases[] = {
        {"same size", full, PageFile::ReadResult::Loaded, {}, same},
        {"landscape turned clockwise",
         MakeFile("b1.00", 320, 240),
         PageFile::ReadResult::Loaded,
         {},
         [](int x, int y) { return Source(y, 239 - x); }},
        {"larger cropped", MakeFile("b1.00", 480, 640), PageFile::ReadResult::Loaded,
         PageFile::TEXT_CROPPED, same},
        {"smaller fills the top left",
         MakeFile("b1.00", 200, 300),
         PageFile::ReadResult::Loaded,
         {},
         [](int x, int y) { return x < 200 && y < 300 ? Source(x, y) : GREEN; }},
        {"header only: 320 high, 240 wide, black",
         QByteArray("b1.00\0", 6),
         PageFile::ReadResult::Loaded,
         {},
         [](int, int) { return COLORREF{0}; }},
        {"short block: the top is black",
         full.left(14 + 160 * 720),
         PageFile::ReadResult::Loaded,
         {},
         [](int x, int y) { return y < 160 ? COLORREF{0} : Source(x, y); }},
        {"newer version refused", MakeFile("b2.00", 240, 320), PageFile::ReadResult::Refused,
         PageFile::TEXT_NOT_SUPPORTED, unchanged},
        {"older version read", MakeFile("b0.90", 240, 320), PageFile::ReadResult::Loaded, {}, same},
        {"version not a number read", notANumber, PageFile::ReadResult::Loaded, {}, same},
        {"absurd size", absurd, PageFile::ReadResult::Failed, QStringLiteral("damaged"), unchanged},
        {"size beyond file and page", unbacked, PageFile::ReadResult::Failed,
         QStringLiteral("damaged"), unchanged},
        {"negative width", negative, PageFile::ReadResult::Failed, QStringLiteral("damaged"),
         unchanged},
    };
    for (const ReadCase& c : cases) {
        page.InkDC()->FillRect(0, 0, 240, 320, GREEN);
        page.SetDirty(false);
        messages.messages.clear();
        EXPECT_EQ(Read(c.bytes), c.result) << c.name;
        EXPECT_EQ(Mismatches(c.expected), 0) << c.name;
        EXPECT_FALSE(page.IsDirty()) << c.name;
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.messages.isEmpty()) << c.name;
        } else {
            ASSERT_EQ(messages.messages.size(), 1) << c.name;
            EXPECT_TRUE(messages.messages[0].contains(c.message)) << c.name;
        }
    }
}

// Pages and files of every shape: a file is turned a quarter clockwise when
// its orientation differs from the page's, then its top-left part that fits
// is shown.
TEST_F(PageFileTest, FilesOfOtherShapesAreTurnedAndCropped) {
    struct ShapeCase {
        const char* name;
        int pageWidth, pageHeight;
        int fileWidth, fileHeight;
        bool cropped;
    };
    const ShapeCase cases[] = {
        {"portrait file, landscape page", 320, 240, 240, 320, false},
        {"landscape file turned and cropped", 240, 320, 400, 300, true},
        {"odd-width file turned, one column short", 240, 320, 325, 239, true},
        {"odd-width landscape page, smaller portrait file", 33, 21, 9, 31, false},
    };
    for (const ShapeCase& c : cases) {
        NotePage target(nullptr, c.pageWidth, c.pageHeight);
        target.InkDC()->FillRect(0, 0, c.pageWidth, c.pageHeight, GREEN);
        const QString path = Store(MakeFile("b1.00", c.fileWidth, c.fileHeight));
        messages.messages.clear();
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        BitmapInfo info;
        target.InkBitmapInfo(info);
        EXPECT_EQ(PageFile::Read(fd, path, *target.InkDC(), info), PageFile::ReadResult::Loaded)
            << c.name;
        ::close(fd);
        const bool turn = (c.fileHeight > c.fileWidth) != (c.pageHeight > c.pageWidth);
        const int shownWidth = std::min(turn ? c.fileHeight : c.fileWidth, c.pageWidth);
        const int shownHeight = std::min(turn ? c.fileWidth : c.fileHeight, c.pageHeight);
        int wrong = 0;
        for (int y = 0; y < c.pageHeight; ++y) {
            for (int x = 0; x < c.pageWidth; ++x) {
                COLORREF expected = GREEN;
                if (x < shownWidth && y < shownHeight) {
                    expected = turn ? Source(y, c.fileHeight - 1 - x) : Source(x, y);
                }
                wrong += target.InkDC()->GetPixel(x, y) != expected;
            }
        }
        EXPECT_EQ(wrong, 0) << c.name;
        EXPECT_EQ(messages.messages.size(), c.cropped ? 1 : 0) << c.name;
    }
}

// A device with 16-bit colour stores the empty-pixel colour reduced to
// 5-6-5 and widened back: F8 00 F8. It is read as no ink; writing keeps
// the full key colour.
TEST_F(PageFileTest, SixteenBitKeyColourReadsAsNoInk) {
    NotePage small(nullptr, 4, 2);
    QByteArray bytes("b1.00\0", 6);
    const std::int32_t sizes[2] = {2, 4};
    bytes.append(reinterpret_cast<const char*>(sizes), 8);
    // Bottom row, then top row: blue, green, red per pixel.
    bytes.append(
        QByteArray("\xF8\x00\xF8"
                   "\x10\x20\x30"
                   "\xFF\x00\xFF"
                   "\xF8\x04\xF8",
                   12));
    bytes.append(
        QByteArray("\xF0\x00\xF8"
                   "\xF8\x00\xF8"
                   "\x00\x00\x00"
                   "\xF8\x00\xF0",
                   12));
    const QString path = Store(bytes);
    BitmapInfo info;
    small.InkBitmapInfo(info);
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    ASSERT_EQ(PageFile::Read(fd, path, *small.InkDC(), info), PageFile::ReadResult::Loaded);
    ::close(fd);
    const COLORREF expected[2][4] = {
        {MakeColour(0xF8, 0x00, 0xF0), KeyColour, 0, MakeColour(0xF0, 0x00, 0xF8)},
        {KeyColour, MakeColour(0x30, 0x20, 0x10), KeyColour, MakeColour(0xF8, 0x04, 0xF8)},
    };
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(small.InkDC()->GetPixel(x, y), expected[y][x]) << x << "," << y;
        }
    }
    const QString back = folder.filePath(QStringLiteral("back.dat"));
    PageFile::Write(back, *small.InkDC(), info, 2, 4);
    QFile written(back);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray stored = written.readAll();
    EXPECT_EQ(stored.mid(14, 3), QByteArray("\xFF\x00\xFF", 3));
    EXPECT_EQ(stored.mid(14 + 12 + 3, 3), QByteArray("\xFF\x00\xFF", 3));
}

TEST_F(PageFileTest, OptionsForTheNotifier) {
    PageFile::ReadOptions options;
    options.notSupportedText = PageFile::TEXT_NOT_SUPPORTED_PRO;
    options.reportCropping = false;
    options.blankUncovered = true;
    EXPECT_EQ(Read(MakeFile("b3.00", 240, 320), options), PageFile::ReadResult::Refused);
    EXPECT_EQ(Read(MakeFile("b1.00", 480, 640), options), PageFile::ReadResult::Loaded);
    ASSERT_EQ(messages.messages, QStringList{PageFile::TEXT_NOT_SUPPORTED_PRO});
    EXPECT_EQ(Read(MakeFile("b1.00", 200, 300), options), PageFile::ReadResult::Loaded);
    EXPECT_EQ(
        Mismatches([](int x, int y) { return x < 200 && y < 300 ? Source(x, y) : KeyColour; }), 0);
}

TEST_F(PageFileTest, VersionTextUsesThePointWhateverTheLocale) {
    EXPECT_DOUBLE_EQ(PageFile::VersionOf("b1.50\0"), 1.5);
    EXPECT_DOUBLE_EQ(PageFile::VersionOf("b 2e0\0"), 2.0);
    EXPECT_DOUBLE_EQ(PageFile::VersionOf("bnope\0"), 0.0);
    // The text ends with the header even when its zero byte is missing.
    EXPECT_DOUBLE_EQ(PageFile::VersionOf("b1.009"), 1.009);
}

}  // namespace

// Pictures of several bands are read a band at a time: a whole file, one
// that ends in the middle of a row of the second band (black from there),
// and a disk that fails after the first band, which leaves none of the file
// on the page: a later save must not write part of the picture over it.
TEST_F(PageFileTest, PicturesOfSeveralBandsAreReadWholeShortOrNotAtAll) {
    constexpr int W = 300;
    constexpr int ROW_BYTES = W * 3;
    const int bandRows = static_cast<int>(PageFile::SAVE_BAND_BYTES / ROW_BYTES);
    const int H = bandRows * 2 + 5;
    const QByteArray whole = MakeFile("b1.00\0", W, H);
    // File rows (bottom first) before the cut are all there; the one at the
    // cut holds its first 150 pixels.
    const int cutRow = bandRows + 7;
    const QByteArray shortFile = whole.left(PageFile::HEADER_LENGTH + cutRow * ROW_BYTES + 450);
    struct Case {
        const char* name;
        QByteArray bytes;
        bool failAfterFirstBand;
        PageFile::ReadResult result;
        std::function<COLORREF(int, int)> expected;
    };
    const Case cases[] = {
        {"whole", whole, false, PageFile::ReadResult::Loaded, Source},
        {"short", shortFile, false, PageFile::ReadResult::Loaded,
         [&](int x, int y) {
             const int fileRow = H - 1 - y;
             const bool there = fileRow < cutRow || (fileRow == cutRow && x < 150);
             return there ? Source(x, y) : COLORREF{0};
         }},
        {"failing", whole, true, PageFile::ReadResult::Failed, [](int, int) { return KeyColour; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NotePage big(nullptr, W, H);
        big.InkDC()->FillRect(0, 0, W, H, GREEN);
        if (c.failAfterFirstBand) {
            StoreFiles::SetReadFault([](const QString&, off_t offset) {
                return offset > PageFile::HEADER_LENGTH ? EIO : 0;
            });
        }
        messages.messages.clear();
        const QString path = Store(c.bytes);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        BitmapInfo info;
        big.InkBitmapInfo(info);
        EXPECT_EQ(PageFile::Read(fd, path, *big.InkDC(), info), c.result);
        ::close(fd);
        StoreFiles::SetReadFault({});
        EXPECT_EQ(messages.messages.size(), c.failAfterFirstBand ? 1u : 0u);
        int wrong = 0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                wrong += big.InkDC()->GetPixel(x, y) != c.expected(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Rows that mix the key colour, the 16-bit key and the colours next to them,
// with ink on both sides of every memory page edge of the ink layer (rows
// of 1,100 or 1,101 pixels fall on no page boundary), read by each path: in
// bands, whole with padded rows, and turned. The ink layer shows exactly
// the file's pixels (the 16-bit key as no ink), the same as a screen bitmap
// reading the file, and writes the file back byte for byte, the 16-bit key
// as the key.
TEST_F(PageFileTest, KeyColoursAtMemoryPageEdgesReadAndWriteBackByteForByte) {
    struct EdgeCase {
        const char* name;
        int pageWidth;
        int pageHeight;
        bool turned;
    };
    const EdgeCase cases[] = {
        {"in bands", 1100, 12, false},
        {"padded rows", 1101, 12, false},
        {"turned", 1100, 12, true},
    };
    const COLORREF reducedKey = MakeColour(0xF8, 0x00, 0xF8);
    const COLORREF colours[] = {KeyColour, reducedKey, 0xFE00FF, 0xFF01FF, 0xFF00FE,
                                0xF801F8,  0xF800F9,   0x000000, 0xFFFFFF, 0x7F807F};
    const auto pageBytes = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // A file's bytes, rows from the bottom, pixel (x, y) from `colour`.
    const auto fileOf = [](int width, int height, const std::function<COLORREF(int, int)>& colour) {
        QByteArray bytes("b1.00\0", 6);
        const std::int32_t sizes[2] = {height, width};
        bytes.append(reinterpret_cast<const char*>(sizes), 8);
        for (int y = height - 1; y >= 0; --y) {
            for (int x = 0; x < width; ++x) {
                const COLORREF c = colour(x, y);
                const char pixel[3] = {static_cast<char>(BlueOf(c)), static_cast<char>(GreenOf(c)),
                                       static_cast<char>(RedOf(c))};
                bytes.append(pixel, 3);
            }
        }
        return bytes;
    };
    const auto fileBytes = [](const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int PW = c.pageWidth;
        const int PH = c.pageHeight;
        // The page's pixels: blank rows, rows of the two keys only, and rows
        // of all the colours; ink on the last word of each memory page and
        // the first of the next.
        const auto onPage = [&](int x, int y) -> COLORREF {
            const std::size_t offset = (static_cast<std::size_t>(y) * PW + x) * 4;
            if (offset % pageBytes == 0 || (offset + 4) % pageBytes == 0) {
                return 0x000000;
            }
            if (y % 4 == 1) {
                return KeyColour;
            }
            if (y % 4 == 3) {
                return x % 2 ? reducedKey : KeyColour;
            }
            return colours[(x * 7 + y) % std::size(colours)];
        };
        const auto expected = [&](int x, int y) {
            const COLORREF colour = onPage(x, y);
            return colour == reducedKey ? KeyColour : colour;
        };
        // A turned file is the page a quarter turn the other way: its pixel
        // (x, y) is the page's (H - 1 - y, x).
        const QByteArray bytes =
            c.turned ? fileOf(PH, PW, [&](int x, int y) { return onPage(PW - 1 - y, x); })
                     : fileOf(PW, PH, onPage);
        const QString path = Store(bytes);

        NotePage ink(nullptr, PW, PH);
        ink.InkDC()->FillRect(0, 0, PW, PH, GREEN);
        auto screen = Bitmap::CreateCompatible(PW, PH);
        DrawingContext screenDC(screen.get());
        screenDC.FillRect(0, 0, PW, PH, KeyColour);
        for (DrawingContext* target : {ink.InkDC(), &screenDC}) {
            BitmapInfo info = target->SelectedBitmap()->Describe();
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            ASSERT_EQ(PageFile::Read(fd, path, *target, info), PageFile::ReadResult::Loaded);
            ::close(fd);
        }
        int wrong = 0;
        int differ = 0;
        for (int y = 0; y < PH; ++y) {
            for (int x = 0; x < PW; ++x) {
                wrong += ink.InkDC()->GetPixel(x, y) != expected(x, y);
                differ += ink.InkDC()->GetPixel(x, y) != screenDC.GetPixel(x, y);
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(differ, 0);
        // The two pixels on either side of the first page edge.
        const int edge = static_cast<int>(pageBytes / 4);
        EXPECT_EQ(ink.InkDC()->GetPixel((edge - 1) % PW, (edge - 1) / PW), 0x000000u);
        EXPECT_EQ(ink.InkDC()->GetPixel(edge % PW, edge / PW), 0x000000u);

        BitmapInfo info;
        ink.InkBitmapInfo(info);
        const QString back = folder.filePath(QStringLiteral("back.dat"));
        PageFile::Write(back, *ink.InkDC(), info, PH, PW);
        const QString viaScreen = folder.filePath(QStringLiteral("screen.dat"));
        PageFile::Write(viaScreen, screenDC, screen->Describe(), PH, PW);
        const QByteArray written = fileBytes(back);
        EXPECT_TRUE(written == fileOf(PW, PH, expected));
        EXPECT_TRUE(written == fileBytes(viaScreen));
        if (!c.turned) {
            // Pixel for pixel the file read, but for the 16-bit key.
            ASSERT_EQ(written.size(), bytes.size());
            int changed = 0;
            int mismatched = 0;
            for (qsizetype i = PageFile::HEADER_LENGTH; i < bytes.size(); i += 3) {
                const bool reduced = bytes.mid(i, 3) == QByteArray("\xF8\x00\xF8", 3);
                changed += reduced;
                mismatched += written.mid(i, 3) !=
                              (reduced ? QByteArray("\xFF\x00\xFF", 3) : bytes.mid(i, 3));
            }
            EXPECT_GT(changed, 0);
            EXPECT_EQ(mismatched, 0);
        }
    }
    EXPECT_TRUE(messages.messages.isEmpty());
}
