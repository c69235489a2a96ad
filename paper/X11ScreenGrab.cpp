// SPDX-License-Identifier: GPL-3.0-or-later
#include "X11ScreenGrab.h"

#ifdef PADWICK_XCB_SHM

#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>
#include <cstdlib>
#include <memory>
#include <utility>

#include "MemoryPrefault.h"

namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A root window whose pixels are 0x00RRGGBB words in this machine's order.
bool IsPlainTrueColour(xcb_connection_t* connection, const xcb_screen_t* screen) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (screen->root_depth != 24 || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
        return false;
    }
    bool thirtyTwoBits = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f)) {
        if (f.data->depth == 24) {
            thirtyTwoBits = f.data->bits_per_pixel == 32;
        }
    }
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == screen->root_visual) {
                return thirtyTwoBits && v.data->red_mask == 0xFF0000 &&
                       v.data->green_mask == 0x00FF00 && v.data->blue_mask == 0x0000FF;
            }
        }
    }
    return false;
}

// The first row of band `band` of a picture `height` rows high (the height
// for the band after the last).
int BandTop(int height, int band) {
    return static_cast<int>(static_cast<long long>(height) * band / X11ScreenGrab::BANDS);
}

}  // namespace

X11ScreenGrab::~X11ScreenGrab() {
    if (memory) {
        // Asked but never collected: the answer is dropped with the segment.
        for (const unsigned int cookie : cookies) {
            if (cookie != 0) {
                xcb_discard_reply(connection, cookie);
            }
        }
        xcb_shm_detach(connection, segment);
        xcb_flush(connection);
        shmctl(id, IPC_RMID, nullptr);
        shmdt(memory);
    }
}

bool X11ScreenGrab::Request(const QRect& area) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    connection = x11 ? x11->connection() : nullptr;
    if (!connection || area.isEmpty() || memory) {
        return false;
    }
    const Reply<xcb_shm_query_version_reply_t> version(
        xcb_shm_query_version_reply(connection, xcb_shm_query_version(connection), nullptr),
        &std::free);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!version || !screen || !IsPlainTrueColour(connection, screen)) {
        return false;
    }
    // Parts off the screen are left to Qt's grab, which leaves them black.
    if (!QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels).contains(area)) {
        return false;
    }
    cut = area;
    bytes = static_cast<std::size_t>(cut.width()) * cut.height() * 4;
    id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0) {
        return false;
    }
    void* attached = shmat(id, nullptr, 0);
    if (attached == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return false;
    }
    memory = attached;
    segment = xcb_generate_id(connection);
    xcb_shm_attach(connection, segment, static_cast<std::uint32_t>(id), 0);
    for (int band = 0; band < BANDS; ++band) {
        const int top = BandTop(cut.height(), band);
        const int rows = BandTop(cut.height(), band + 1) - top;
        // A picture of fewer rows than bands has empty bands; the server
        // would refuse them.
        if (rows == 0) {
            cookies[static_cast<std::size_t>(band)] = 0;
            continue;
        }
        cookies[static_cast<std::size_t>(band)] =
            xcb_shm_get_image(connection, screen->root, static_cast<std::int16_t>(cut.x()),
                              static_cast<std::int16_t>(cut.y() + top),
                              static_cast<std::uint16_t>(cut.width()),
                              static_cast<std::uint16_t>(rows), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP,
                              segment, static_cast<std::uint32_t>(top) * cut.width() * 4)
                .sequence;
    }
    xcb_flush(connection);
    return true;
}

QImage X11ScreenGrab::Collect(
    const std::function<void(const QImage& picture, int top, int rows)>& arrived) {
    if (!memory) {
        return QImage();
    }
    // Unmapped with the last copy of the picture; the segment goes then,
    // as both sides will have let go of it.
    QImage picture(
        static_cast<uchar*>(memory), cut.width(), cut.height(), cut.width() * 4,
        QImage::Format_RGB32, [](void* p) { shmdt(p); }, memory);
    memory = nullptr;
    bool answered = true;
    for (int band = 0; band < BANDS; ++band) {
        if (cookies[static_cast<std::size_t>(band)] == 0) {
            continue;
        }
        xcb_shm_get_image_cookie_t request{cookies[static_cast<std::size_t>(band)]};
        const Reply<xcb_shm_get_image_reply_t> image(
            xcb_shm_get_image_reply(connection, request, nullptr), &std::free);
        // Every reply is taken, also after a refusal, so that none is left
        // waiting in the connection.
        answered = answered && image;
        if (!answered) {
            continue;
        }
        const int top = BandTop(cut.height(), band);
        const int rows = BandTop(cut.height(), band + 1) - top;
        // The server wrote the band; map its pages here in one call rather
        // than a fault per page at the first read.
        MemoryPrefault::ForReading(picture.constScanLine(top),
                                   static_cast<std::size_t>(rows) * cut.width() * 4);
        if (arrived) {
            arrived(picture, top, rows);
        }
    }
    xcb_shm_detach(connection, segment);
    xcb_flush(connection);
    shmctl(id, IPC_RMID, nullptr);
    return answered ? picture : QImage();
}

#else

X11ScreenGrab::~X11ScreenGrab() = default;

bool X11ScreenGrab::Request(const QRect&) {
    return false;
}

QImage X11ScreenGrab::Collect(const std::function<void(const QImage&, int, int)>&) {
    return QImage();
}

#endif
