// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "Bitmap.h"
#include "Colour.h"
#include "DrawingContext.h"
#include "MessagePresenter.h"
#include "OffscreenSurface.h"

class QPushButton;

// The "Tools" dialog: the pen size, the ink and the note colour are chosen
// by tapping pictures. It draws itself whole into an off-screen surface and
// copies that in one piece, and it finds what a tap hit by its coordinates.
// Its only output is the three settings it writes on OK.
//
// The layout is in pixels of a 240 × 320 screen. On a larger screen the
// surface, the pictures and the buttons are drawn `Scale()` times as large,
// and taps are mapped back to layout pixels by the same factor.
class ToolPalette : public QDialog {
    Q_OBJECT

public:
    enum Result { IDOK = 1, IDCANCEL = 2 };
    static constexpr int LAYOUT_WIDTH = 240;
    static constexpr int LAYOUT_HEIGHT = 320;
    static constexpr COLORREF SURFACE_COLOUR = 0xC4C4C4;

    // The pages the palette shows (`mode`).
    static constexpr int MODE_NONE = 0;
    static constexpr int MODE_SIZE = 1;
    static constexpr int MODE_INK = 2;
    static constexpr int MODE_NOTE = 3;

    // `scale` 0 takes the factor from the screen the dialog opens on
    // (ScaleFor its available height); tests give one.
    explicit ToolPalette(QWidget* parent = nullptr, int scale = 0,
                         MessagePresenter& messages = MessagePresenter::Installed());
    ~ToolPalette() override;

    // The largest whole factor at which the layout's 320 rows fit in
    // `availableHeight` device pixels, and its 240 columns in
    // `availableWidth` (a phone held upright is narrower than 240 times the
    // factor its height allows); at least 1.
    static int ScaleFor(int availableWidth, int availableHeight);

    // Makes the surface, loads the pictures and reads the stored choices.
    // Runs once, at the latest when the dialog is first shown.
    void OnInitDialog();
    // A tap at (x, y) in layout pixels.
    void OnStylusDown(int x, int y);
    // Draws the open page and the previews into the surface.
    void OnPaint();
    // Writes "size", "ink" and "note", then ends the dialog with IDOK.
    void OnOK();

    void accept() override;
    void reject() override;

    int Scale() const { return scale; }
    int Mode() const { return mode; }
    int SizeChoice() const { return sizeChoice; }
    int InkChoice() const { return inkChoice; }
    int NoteChoice() const { return noteChoice; }
    // The drawing surface (240 × 320 times the scale); no context when it
    // could not be made.
    const OffscreenSurface& Surface() const { return surface; }
    // How many times the dialog has been painted.
    int PaintCount() const { return paintCount; }
    QPushButton* OkButton() const { return okButton; }
    QPushButton* CancelButton() const { return cancelButton; }

    // Told the name of each setting right after it is written, in order.
    std::function<void(const QString& name)> onSettingWritten;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    MessagePresenter& messages;
    // A loaded picture with the context that copies from it.
    struct Picture {
        std::unique_ptr<Bitmap> bitmap;
        DrawingContext context;
    };

    void LoadPicture(Picture& picture, int number);
    void DrawPicture(const Picture& picture, int x, int y);
    void DrawSizePage();
    void DrawCellPage(int choice, int columns, int step, int frameLeft, int frameTop, int frameSize,
                      int pictureLeft, int pictureTop, Picture* pictures, int count);
    void DrawPreviews();
    int S(int layoutPixels) const { return layoutPixels * scale; }

    int sizeChoice = 1;
    int inkChoice = 9;
    int noteChoice = 3;
    int mode = MODE_NONE;
    OffscreenSurface surface;
    DrawingContext* surfaceContext = nullptr;
    std::array<Picture, 4> pagePictures;
    std::array<Picture, 5> sizePictures;  // 1..4
    std::array<Picture, 10> inkPictures;  // 1..9
    std::array<Picture, 5> notePictures;  // 1..4

    int scale = 1;
    bool initialised = false;
    int paintCount = 0;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
