// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QString>
#include <functional>

class Bitmap;
class MessagePresenter;
class NoteBook;
class NotePage;
class QWidget;

// Writes notes outside the data folder: one note as a PNG picture, every
// note as one PDF document. A file is written beside its target under a
// temporary name and takes the target's place only once complete, so a
// failed or cancelled export leaves no partial file; a failure is said in a
// message that names the file and the reason.
class NoteExport {
public:
    static const QString PAGE_FILTER;  // "PNG image of the page (*.png)"
    static const QString INK_FILTER;   // "PNG image of the ink only (*.png)"
    static const QString PDF_FILTER;   // "PDF document (*.pdf)"
    // The resolution at which a page's pixels become the PDF page's size.
    static constexpr int DOTS_PER_INCH = 96;

    enum class Result { Written, Failed, Cancelled };

    // Asks for the file to write; an empty result means the user cancelled.
    // `selectedFilter` holds the filter offered first and gets the one chosen.
    using FileChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& path,
                              const QString& filters, QString* selectedFilter)>;
    // Told how many notes are written of how many; false cancels.
    using Progress = std::function<bool(int done, int total)>;

    // The standard save dialog, or the chooser installed (tests answer it
    // without a dialog). Adds `suffix` to a name typed without one.
    static QString ChooseFile(QWidget* parent, const QString& caption, const QString& fileName,
                              const QStringList& filters, QString* selectedFilter,
                              const QString& suffix);
    // Installs `chooser`; an empty one restores the dialog.
    static void SetFileChooser(FileChooser chooser);

    // The page as shown: the paper with the ink over it.
    static QImage ComposedPage(NotePage& page);
    // The ink alone: transparent wherever the page has no ink.
    static QImage InkOnly(const NotePage& page);

    // What could not be written is said through `messages`.
    static Result WritePng(const QImage& image, const QString& path, MessagePresenter& messages);
    // Every note of `book` in order, a page each of the note's size. The
    // current note comes from `current` as it stands, saved or not; the
    // others from their files, over `paper`. Nothing of the book changes.
    // What could not be read or written is said through the book's
    // services.
    static Result WritePdf(const NoteBook& book, NotePage& current, Bitmap* paper,
                           const QString& path, const Progress& progress);
};
