// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <cstdint>

#include "BitmapInfo.h"
#include "DrawingContext.h"

class MessagePresenter;

// A page file: the text "b1.00" and a zero byte, the stored height and width
// (signed 32-bit, little-endian), then the ink layer as 24-bit pixels, blue,
// green, red, rows from the bottom of the image to the top.
//
// Rows are stored without padding, W × 3 bytes each, so the block is exactly
// W × H × 3 bytes. For widths divisible by 4 (every page of the older
// handheld files) this is the same as the padded bitmap memory.
class PageFile {
public:
    static constexpr int HEADER_LENGTH = 14;
    // Larger sizes in a header are damage; they would only exhaust memory.
    static constexpr int MAX_SIDE = 32768;
    static constexpr std::int64_t MAX_PIXELS = std::int64_t{8192} * 8192;
    // Used when the file ends before the sizes.
    static constexpr int DEFAULT_HEIGHT = 320;
    static constexpr int DEFAULT_WIDTH = 240;
    // How much of the file is written at a time (from a page's ink: at
    // each multiple of it, a power of two, one write ends and the next
    // begins); the bands of rows read and written otherwise are about as
    // long.
    static constexpr std::size_t SAVE_BAND_BYTES = 1024 * 1024;

    // String 32775, and the notifier's string 32783.
    static const QString TEXT_NOT_SUPPORTED;
    static const QString TEXT_NOT_SUPPORTED_PRO;
    // String 32776.
    static const QString TEXT_CROPPED;

    enum class ReadResult {
        Loaded,   // the ink layer now shows the file
        Refused,  // a newer version; nothing of the file reached the page
        Failed,   // unreadable or damaged; nothing of the file is on the page (a
                  // read that failed part-way leaves no ink where the file lay)
    };

    struct ReadOptions {
        QString notSupportedText = TEXT_NOT_SUPPORTED;
        bool reportCropping = true;
        // Fill the part of the ink layer the image does not reach with
        // KeyColour (no ink) instead of leaving what it held.
        bool blankUncovered = false;
        // What is said when the file cannot be opened; by default "Open
        // note failed: " and the system's reason.
        QString openFailureText;
        // Where messages go; null: the presenter the program installed.
        MessagePresenter* messages = nullptr;
    };

    // Writes the ink layer (width and height from `info`) behind the header
    // with the collection's page size, atomically. Throws FileError.
    static void Write(const QString& path, const DrawingContext& ink, const BitmapInfo& info,
                      int pageHeight, int pageWidth);

    // Reads the open file `fd` into the ink layer: a landscape image into a
    // portrait page (or the reverse) turned a quarter clockwise, then its
    // top-left part that fits copied to the top left. Failures are reported
    // through message boxes here. Never changes the page's flags.
    static ReadResult Read(int fd, const QString& path, DrawingContext& ink, const BitmapInfo& info,
                           const ReadOptions& options);
    static ReadResult Read(int fd, const QString& path, DrawingContext& ink,
                           const BitmapInfo& info);

    // The header's version text converted like the C library's strtod in
    // the "C" locale.
    static double VersionOf(const char header[6]);

private:
    // Read for an unturned picture whose rows a 24-bit bitmap holds without
    // padding: about SAVE_BAND_BYTES of rows at a time through one small
    // bitmap.
    static ReadResult ReadInBands(int fd, const QString& path, DrawingContext& ink,
                                  const BitmapInfo& info, const ReadOptions& options, int W, int H,
                                  int CW, int CH, std::size_t heldBytes, bool cropped);
    // The end of every read that loaded the picture's CW × CH part: the
    // cropping said, the rest of the ink blanked where asked.
    static ReadResult FinishRead(DrawingContext& ink, const BitmapInfo& info,
                                 const ReadOptions& options, int CW, int CH, bool cropped);
};
