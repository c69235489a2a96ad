// SPDX-License-Identifier: GPL-3.0-or-later
#include "ToolPalette.h"

#include <QFont>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <new>

#include "Brush.h"
#include "Font.h"
#include "MessagePresenter.h"
#include "Pen.h"
#include "Pictures.h"
#include "SettingsStore.h"

namespace {

// Lets the user pick a pen size, an ink and a note colour from tabbed pages painted as pictures.
// The first show creates an off-screen surface, loads the pictures and reads the stored choices. A
// tap is converted to layout pixels and either opens another tab or changes the choice on the open
// page, and a change asks for a repaint. Each paint redraws the surface whole and copies it to the
// dialog. The choices stay in the dialog until OK writes them to the settings; Cancel writes
// nothing.
constexpr COLORREF BLACK = 0x000000;
// A COLORREF holds red in its low byte, so this is red and not blue.
constexpr COLORREF RED = 0x0000FF;

// Pen widths shown for sizes 1..4, as the note window draws them.
constexpr std::array<int, 5> PEN_WIDTHS = {0, 1, 2, 3, 5};

// Both ends count as inside.
bool Within(int value, int low, int high) {
    return value >= low && value <= high;
}

// The tabs' tap areas. "Size" and "Ink" overlap at y 67..69, where the size
// tab wins by being tested first.
bool SizeTabHit(int x, int y) {
    return Within(x, 24, 62) && Within(y, 30, 69);
}
bool InkTabHit(int x, int y) {
    // This area starts one pixel further left than the size tab, so a tap at (23, 68) misses
    // "Size" and opens "Ink".
    return Within(x, 23, 61) && Within(y, 67, 116);
}
bool NoteTabHit(int x, int y) {
    return Within(x, 23, 61) && Within(y, 125, 164);
}

// The first size row, ink cell or note cell under (x, y); 0 for none.
int SizeRowAt(int x, int y) {
    for (int k = 1; k <= 4; ++k) {
        // Rows are 30 high at a step of 35: row 1 covers y 30..59 and row 2 covers 65..94, so a
        // tap at y 62 hits neither.
        if (Within(x, 82, 202) && Within(y, 35 * k - 5, 35 * k + 24)) {
            return k;
        }
    }
    return 0;
}
int InkCellAt(int x, int y) {
    for (int i = 1; i <= 9; ++i) {
        // Cells are numbered row by row. Cell 5 has c = 1 and r = 1, so it covers x 123..155 and y
        // 80..112.
        const int c = (i - 1) % 3;
        const int r = (i - 1) / 3;
        if (Within(x, 78 + 45 * c, 110 + 45 * c) && Within(y, 35 + 45 * r, 67 + 45 * r)) {
            return i;
        }
    }
    return 0;
}
int NoteCellAt(int x, int y) {
    for (int i = 1; i <= 4; ++i) {
        // Two cells to a row: cell 3 has c = 0 and r = 1, so it covers x 88..130 and y 105..147.
        const int c = (i - 1) % 2;
        const int r = (i - 1) / 2;
        if (Within(x, 88 + 60 * c, 130 + 60 * c) && Within(y, 45 + 60 * r, 87 + 60 * r)) {
            return i;
        }
    }
    return 0;
}

// OK and Cancel, in layout pixels: the dialog template's places in dialog
// units at the small screen's base units (7 × 14 pixels for 4 × 8 units).
const QRect OK_BUTTON(12, 201, 87, 24);
const QRect CANCEL_BUTTON(110, 201, 87, 24);

}  // namespace

// A scale below 1 asks for the largest whole scale that fits the screen. The screen's available
// size is in logical pixels and is multiplied by the device pixel ratio first, because the layout
// is measured in device pixels.
ToolPalette::ToolPalette(QWidget* parent, int scale, MessagePresenter& messages)
    : QDialog(parent), messages(messages) {
    setWindowTitle(tr("Tools"));
    QScreen* screen =
        parent && parent->screen() ? parent->screen() : QGuiApplication::primaryScreen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    if (scale < 1) {
        // With no screen the rectangle is empty, and ScaleFor then answers 1.
        const QRect available = screen ? screen->availableGeometry() : QRect();
        scale = ScaleFor(static_cast<int>(available.width() * ratio),
                         static_cast<int>(available.height() * ratio));
    }
    this->scale = scale;

    // Widgets are placed in logical pixels; the layout is in device pixels.
    auto logical = [&](const QRect& r) {
        // Positions round down and sizes round up, so a fraction does not cut a widget short. At
        // scale 3 and ratio 2, OK's x 12 becomes 18, y 201 becomes 301 and width 87 becomes 131.
        return QRect(std::floor(r.x() * scale / ratio), std::floor(r.y() * scale / ratio),
                     std::ceil(r.width() * scale / ratio), std::ceil(r.height() * scale / ratio));
    };
    setFixedSize(logical(QRect(0, 0, LAYOUT_WIDTH, LAYOUT_HEIGHT)).size());
    // The surface covers the whole dialog and is copied over it unerased.
    setAttribute(Qt::WA_OpaquePaintEvent);

    QFont buttonFont = font();
    // Qt needs a pixel size above 0, hence the lower bound of 1. At scale 3 and ratio 2 the size
    // is 16.5, rounded to 17.
    buttonFont.setPixelSize(std::max(1, static_cast<int>(std::lround(11 * scale / ratio))));
    okButton = new QPushButton(tr("OK"), this);
    okButton->setGeometry(logical(OK_BUTTON));
    okButton->setDefault(true);
    okButton->setFont(buttonFont);
    cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setGeometry(logical(CANCEL_BUTTON));
    cancelButton->setFont(buttonFont);
    connect(okButton, &QPushButton::clicked, this, &ToolPalette::accept);
    connect(cancelButton, &QPushButton::clicked, this, &ToolPalette::reject);
}

// The pictures go with their arrays; the surface is released first.
ToolPalette::~ToolPalette() {
    surface.Release();
}

// The tighter of the two directions decides, in whole steps. A screen smaller than the layout
// still gives 1.
int ToolPalette::ScaleFor(int availableWidth, int availableHeight) {
    return std::max(1, std::min(availableWidth / LAYOUT_WIDTH, availableHeight / LAYOUT_HEIGHT));
}

// Does its work once, at the first show; showing the dialog again keeps the surface and the
// choices made so far.
void ToolPalette::OnInitDialog() {
    if (initialised) {
        return;
    }
    initialised = true;
    // A surface too large for the memory there is counts as one that could
    // not be made.
    try {
        surfaceContext = surface.Create(S(LAYOUT_WIDTH), S(LAYOUT_HEIGHT), nullptr);
    } catch (const std::bad_alloc&) {
        surface.Release();
        surfaceContext = nullptr;
    }
    // Without a surface the pictures are not loaded and painting does nothing, but the choices are
    // still read below, so OK has values to write.
    if (!surfaceContext) {
        messages.ShowMessage(tr("Init Offscreen Failure!"), QString());
    } else {
        for (int m = 0; m < 4; ++m) {
            LoadPicture(pagePictures[m], Pictures::PAGES[m]);
        }
        for (int k = 1; k <= 4; ++k) {
            LoadPicture(sizePictures[k], Pictures::SIZE_SAMPLES[k]);
            LoadPicture(notePictures[k], Pictures::NOTE_SWATCHES[k]);
        }
        for (int i = 1; i <= 9; ++i) {
            LoadPicture(inkPictures[i], Pictures::INK_POTS[i]);
        }
    }
    // No page is open until the user taps a tab.
    mode = MODE_NONE;

    sizeChoice = SettingsStore().ReadSize();
    inkChoice = SettingsStore().ReadInk();
    noteChoice = SettingsStore().ReadNote();
    // sizeChoice indexes PEN_WIDTHS and the size rows, so a stored value outside 1..4 becomes 1.
    if (sizeChoice < 1 || sizeChoice > 4) {
        sizeChoice = 1;
    }
}

// The picture owns its bitmap, and its context has that bitmap selected so that DrawPicture can
// copy from it. The bitmap is loaded for the dialog's scale.
void ToolPalette::LoadPicture(Picture& picture, int number) {
    picture.bitmap = Pictures::LoadBitmap(number, scale);
    picture.context.SelectBitmap(picture.bitmap.get());
}

void ToolPalette::showEvent(QShowEvent* event) {
    // Before the base class, so that the surface and choices are ready by the first paint.
    OnInitDialog();
    QDialog::showEvent(event);
}

void ToolPalette::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QDialog::mousePressEvent(event);
        return;
    }
    // Logical position to device pixels, then to layout pixels.
    const qreal ratio = devicePixelRatioF();
    // At ratio 1.5 and scale 2, logical x 100 is device pixel 150 and layout pixel 75.
    const int x = static_cast<int>(std::floor(event->position().x() * ratio)) / scale;
    const int y = static_cast<int>(std::floor(event->position().y() * ratio)) / scale;
    OnStylusDown(x, y);
    QDialog::mousePressEvent(event);
}

// A tap does one thing: it opens another tab or, if the tab stays the same, it may choose a cell
// on the open page. Opening a tab leaves the choices alone.
void ToolPalette::OnStylusDown(int x, int y) {
    // A tap outside the tabs leaves this at the open page, which leads to the cell test below.
    int newMode = mode;
    if (SizeTabHit(x, y)) {
        newMode = MODE_SIZE;
    } else if (x >= 23) {
        if (InkTabHit(x, y)) {
            newMode = MODE_INK;
        } else if (NoteTabHit(x, y)) {
            newMode = MODE_NOTE;
        }
    }
    bool changed = false;
    if (newMode != mode) {
        mode = newMode;
        changed = true;
    } else {
        // Stays null while no page is open, so such a tap changes nothing.
        int* choice = nullptr;
        int hit = 0;
        switch (mode) {
            case MODE_SIZE:
                choice = &sizeChoice;
                hit = SizeRowAt(x, y);
                break;
            case MODE_INK:
                choice = &inkChoice;
                hit = InkCellAt(x, y);
                break;
            case MODE_NOTE:
                choice = &noteChoice;
                hit = NoteCellAt(x, y);
                break;
            default:
                break;
        }
        // 0 means the tap fell between cells. Tapping the present choice again needs no repaint.
        if (choice && hit != 0 && hit != *choice) {
            *choice = hit;
            changed = true;
        }
    }
    if (changed) {
        update();
    }
}

void ToolPalette::paintEvent(QPaintEvent*) {
    ++paintCount;
    OnPaint();
    if (!surfaceContext) {
        return;
    }
    // The whole surface in one piece, pixel for pixel on the device.
    QImage view = surfaceContext->SelectedBitmap()->ScreenView();
    // With the image marked at the dialog's own ratio, Qt does not scale it: one surface pixel
    // lands on one device pixel.
    view.setDevicePixelRatio(devicePixelRatioF());
    QPainter painter(this);
    painter.drawImage(0, 0, view);
}

void ToolPalette::OnPaint() {
    if (!surfaceContext) {
        return;
    }
    // Everything is drawn anew over this fill, so nothing of the previous page or choice remains.
    surfaceContext->FillRect(0, 0, S(LAYOUT_WIDTH), S(LAYOUT_HEIGHT), SURFACE_COLOUR);
    // The mode is also the index of the page picture, so its values must stay within 0..3, the
    // entries loaded at the start.
    DrawPicture(pagePictures[mode], 20, 20);
    switch (mode) {
        case MODE_SIZE:
            DrawSizePage();
            break;
        case MODE_INK:
            // Three columns, 45 apart; frames 40 wide start at (75, 32), and the pictures sit 3
            // further in on both axes.
            DrawCellPage(inkChoice, 3, 45, 75, 32, 40, 78, 35, inkPictures.data(), 9);
            break;
        case MODE_NOTE:
            // Two columns, 60 apart; frame and picture share the corner (88, 45).
            DrawCellPage(noteChoice, 2, 60, 88, 45, 42, 88, 45, notePictures.data(), 4);
            break;
        default:
            break;
    }
    DrawPreviews();
}

void ToolPalette::DrawPicture(const Picture& picture, int x, int y) {
    if (!picture.bitmap) {
        return;
    }
    // Only the position is scaled, since the bitmap was loaded at the right scale. Pixels of the
    // key colour are left out, so what lies beneath shows through.
    surfaceContext->TransparentBlt(S(x), S(y), picture.bitmap->Width(), picture.bitmap->Height(),
                                   picture.context, 0, 0, KeyColour);
}

void ToolPalette::DrawSizePage() {
    const int k = sizeChoice;
    const int left = S(82);
    // The same bounds as in SizeRowAt, so the frame marks the area that takes the tap; the two
    // must change together.
    const int top = S(35 * k - 5);
    const int right = S(202);
    const int bottom = S(35 * k + 24);
    // The chosen row: black outline, white inside, then framed in red, each
    // line one layout pixel wide.
    const Pen outline(scale, BLACK);
    const Pen* previousPen =
        surfaceContext->SelectPen(scale > 1 ? &outline : surfaceContext->SelectedPen());
    surfaceContext->Rectangle(left, top, right, bottom);
    surfaceContext->SelectPen(previousPen);
    const Brush red(RED);
    // Each pass frames one device pixel further in: at scale 3 the insets are 0, 1 and 2.
    for (int i = 0; i < scale; ++i) {
        surfaceContext->FrameRect(left + i, top + i, right - i, bottom - i, red);
    }
    // After the rectangle, whose filled inside would otherwise cover the chosen row's sample.
    for (int row = 1; row <= 4; ++row) {
        DrawPicture(sizePictures[row], 84, 35 * row - 3);
    }
}

// Draws a grid page: a red frame around the chosen cell, then the pictures. Coordinates are in
// layout pixels, and pictures is indexed from 1, so it needs count + 1 entries.
void ToolPalette::DrawCellPage(int choice, int columns, int step, int frameLeft, int frameTop,
                               int frameSize, int pictureLeft, int pictureTop, Picture* pictures,
                               int count) {
    // Ink 8 gives c = 1 and r = 2, so its frame runs from (120, 122) to (160, 162).
    const int c = (choice - 1) % columns;
    const int r = (choice - 1) / columns;
    const Pen red(2 * scale, RED);
    const Pen* previous = surfaceContext->SelectPen(&red);
    surfaceContext->Rectangle(S(frameLeft + step * c), S(frameTop + step * r),
                              S(frameLeft + step * c + frameSize),
                              S(frameTop + step * r + frameSize));
    surfaceContext->SelectPen(previous);
    // The pictures come after the frame, because Rectangle also fills its inside.
    for (int i = 1; i <= count; ++i) {
        const int ci = (i - 1) % columns;
        const int ri = (i - 1) / columns;
        DrawPicture(pictures[i], pictureLeft + step * ci, pictureTop + step * ri);
    }
}

void ToolPalette::DrawPreviews() {
    const int width = PEN_WIDTHS[sizeChoice];
    // One more than the pen width. Size 4 gives w = 6 and left = 41, a dot from 41 to 47 across
    // and 45 to 51 down; size 2 gives w = 3 and a dot from 43 to 46 across.
    const int w = width + 1;
    int left = 44;
    // The smallest size is a single layout pixel at (44, 48), and left stays 44 for the number
    // below it.
    if (sizeChoice == 1) {
        surfaceContext->FillRect(S(44), S(48), S(45), S(49), BLACK);
    } else {
        left = 44 - w / 2;
        const Pen pen(scale > 1 ? scale : 0, BLACK);
        const Brush fill(BLACK);
        const Pen* previousPen = surfaceContext->SelectPen(&pen);
        const Brush* previousBrush = surfaceContext->SelectBrush(&fill);
        surfaceContext->Ellipse(S(left), S(48 - w / 2), S(left + w), S(48 - w / 2 + w));
        surfaceContext->SelectPen(previousPen);
        surfaceContext->SelectBrush(previousBrush);
    }
    // The width in the surface's own font and colour, drawn as large as the
    // layout.
    const Font font(16 * scale, Font::FW_NORMAL, Font::FF_SWISS, QStringLiteral("Sans Serif"));
    const Font* previousFont = surfaceContext->SelectFont(scale > 1 ? &font : nullptr);
    const int previousMode = surfaceContext->SetBkMode(DrawingContext::TRANSPARENT);
    // The box is only as wide as the dot, 2 layout pixels for size 1, so the digit is centred on
    // it and allowed to run over its edges.
    surfaceContext->DrawText(
        QString::asprintf("%d", width), S(left), S(54), S(left + w), S(64),
        DrawingContext::DT_CENTER | DrawingContext::DT_TOP | DrawingContext::DT_NOCLIP);
    surfaceContext->SetBkMode(previousMode);
    // The font is local, so the surface must not keep it after this method.
    surfaceContext->SelectFont(previousFont);

    // The chosen ink and note are shown on their tabs whichever page is open.
    DrawPicture(inkPictures[inkChoice], 28, 80);
    DrawPicture(notePictures[noteChoice], 23, 124);
}

// Writes all three choices, changed or not, and reports each key after its value is stored. The
// dialog closes last, so NoteWindow::OnTools finds the new values when exec returns.
void ToolPalette::OnOK() {
    SettingsStore().WriteSize(sizeChoice);
    if (onSettingWritten) {
        onSettingWritten(QStringLiteral("size"));
    }
    SettingsStore().WriteInk(inkChoice);
    if (onSettingWritten) {
        onSettingWritten(QStringLiteral("ink"));
    }
    SettingsStore().WriteNote(noteChoice);
    if (onSettingWritten) {
        onSettingWritten(QStringLiteral("note"));
    }
    done(IDOK);
}

// Qt's default handling would close the dialog without storing the choices.
void ToolPalette::accept() {
    OnOK();
}

// Escape and closing the window arrive here too, and the settings stay as they were.
void ToolPalette::reject() {
    done(IDCANCEL);
}
