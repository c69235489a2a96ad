// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

struct xcb_connection_t;

// Reads part of the X screen through a shared-memory segment (MIT-SHM): the
// server writes the pixels straight into memory this process maps, instead
// of sending them over the socket. The picture's pixels are that segment,
// released with the last copy of the image.
//
// Asking and taking the answer are two steps, so that the server copies the
// screen while this program goes on; the answer may be taken on another
// thread (libxcb is thread-safe).
class X11ScreenGrab {
public:
    X11ScreenGrab() = default;
    ~X11ScreenGrab();
    X11ScreenGrab(const X11ScreenGrab&) = delete;
    X11ScreenGrab& operator=(const X11ScreenGrab&) = delete;

    // Asks the server for what the root window shows in `area` (root
    // coordinates, device pixels). False when the program is not on X11,
    // the server offers no shared memory or the screen is not 24-bit true
    // colour, so that the caller can fall back to Qt's grab. The picture is
    // the screen as it is when the server handles the request, which comes
    // before anything this program asks of the server afterwards.
    bool Request(const QRect& area);
    // Waits for the answer: Format_RGB32, or a null image when the server
    // refused. Once only, after Request returned true. The server copies
    // the screen a band of rows at a time; `arrived` is given each band as
    // it comes in, top first, with the picture whose rows down to it are
    // there, so that the caller can work on one band while the server
    // copies the next. A refusal can come after some bands.
    QImage Collect(
        const std::function<void(const QImage& picture, int top, int rows)>& arrived = {});

    // How many bands the screen is asked for in.
    static constexpr int BANDS = 4;

private:
    xcb_connection_t* connection = nullptr;
    std::array<unsigned int, BANDS> cookies{};
    std::uint32_t segment = 0;
    int id = -1;
    void* memory = nullptr;
    QRect cut;
    std::size_t bytes = 0;
};
