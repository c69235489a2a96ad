// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program and reports, from the X server's own account, when its
// window was first painted whole: the time from exec to the moment the DAMAGE
// extension has reported every pixel of a mapped top-level window, and the
// program's resident memory at that moment. With --turns N it then presses
// the Right key N times, timing each press to the repaint of the window
// (99 % of it: the command bar over the page need not be flushed again), and
// reads the resident memory again.
//
// Output, one line: first_ms rss_kb turn_median_ms rss_after_turns_kb
// (the last two are 0 without --turns).
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

double NowMs() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

long ResidentKb(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* file = std::fopen(path.c_str(), "r");
    if (!file) {
        return 0;
    }
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, "VmRSS:", 6) == 0) {
            kb = std::atol(line + 6);
        }
    }
    std::fclose(file);
    return kb;
}

// The pixels of one window that damage has reported since the last reset.
struct Coverage {
    int width = 0;
    int height = 0;
    bool mapped = false;
    // The low 16 bits of the sequence number of the request that asked for
    // this window's damage; see Handle.
    std::uint16_t createSequence = 0;
    long covered = 0;
    std::vector<std::uint8_t> seen;
    void Resize(int w, int h) {
        if (w == width && h == height) {
            return;
        }
        width = w;
        height = h;
        Reset();
    }
    void Reset() {
        seen.assign(static_cast<std::size_t>(width) * height, 0);
        covered = 0;
    }
    void Add(int x, int y, int w, int h) {
        const int x0 = std::max(0, x);
        const int y0 = std::max(0, y);
        const int x1 = std::min(width, x + w);
        const int y1 = std::min(height, y + h);
        for (int row = y0; row < y1; ++row) {
            std::uint8_t* p = seen.data() + static_cast<std::size_t>(row) * width;
            for (int col = x0; col < x1; ++col) {
                covered += !p[col];
                p[col] = 1;
            }
        }
    }
    // A page turn repaints the page under the command bar, which Qt leaves
    // out of the flush when the bar itself did not change: 99 % counts.
    double needed = 1.0;
    bool Whole() const {
        return mapped && width >= 100 && height >= 100 &&
               covered >= static_cast<long>(needed * width * height);
    }
};

class Watcher {
public:
    Watcher() {
        connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection)) {
            Fail("cannot reach the X server");
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const xcb_query_extension_reply_t* damage =
            xcb_get_extension_data(connection, &xcb_damage_id);
        if (!damage || !damage->present) {
            Fail("the X server has no DAMAGE extension");
        }
        damageEvent = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(connection, xcb_damage_query_version(connection, 1, 1),
                                            nullptr));
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        Sync();
    }
    ~Watcher() { xcb_disconnect(connection); }

    [[noreturn]] static void Fail(const char* why) {
        std::fprintf(stderr, "firstpaint: %s\n", why);
        std::exit(2);
    }

    void Sync() {
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }

    // Handles events until a mapped window is wholly painted; its id, or 0
    // after `timeoutMs`.
    xcb_window_t WaitWhole(double timeoutMs) {
        const double end = NowMs() + timeoutMs;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                const xcb_window_t done = Handle(event);
                free(event);
                if (done) {
                    return done;
                }
            }
            const double left = end - NowMs();
            if (left <= 0) {
                return 0;
            }
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left) + 1);
        }
    }

    const Coverage& CoverageOf(xcb_window_t window) { return windows[window]; }

    void ResetAll(double needed) {
        for (auto& entry : windows) {
            entry.second.Reset();
            entry.second.needed = needed;
        }
    }

    // Lets the program settle: handles events until none come for `quietMs`.
    void Quiet(double quietMs) {
        for (;;) {
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            if (!xcb_poll_for_queued_event(connection) &&
                poll(&fd, 1, static_cast<int>(quietMs)) == 0) {
                return;
            }
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                Handle(event);
                free(event);
            }
        }
    }

    void PressKey(xcb_window_t window, std::uint32_t keysym) {
        const xcb_keycode_t code = KeyCode(keysym);
        const Coverage& c = windows[window];
        xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root,
                            static_cast<std::int16_t>(c.width / 2),
                            static_cast<std::int16_t>(c.height / 2), 0);
        xcb_test_fake_input(connection, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(connection, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_flush(connection);
    }

    void Focus(xcb_window_t window) {
        xcb_set_input_focus(connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        xcb_flush(connection);
    }

private:
    xcb_keycode_t KeyCode(std::uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        auto* reply = xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr);
        xcb_keycode_t found = 0;
        if (reply) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
            for (int i = 0; i < count && !found; ++i) {
                for (int j = 0; j < reply->keysyms_per_keycode; ++j) {
                    if (syms[i * reply->keysyms_per_keycode + j] == keysym) {
                        found = static_cast<xcb_keycode_t>(first + i);
                        break;
                    }
                }
            }
            free(reply);
        }
        return found;
    }

    xcb_window_t Handle(xcb_generic_event_t* event) {
        const int type = event->response_type & 0x7F;
        if (type == XCB_CREATE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_create_notify_event_t*>(event);
            if (e->parent != root) {
                return 0;
            }
            Coverage& coverage = windows[e->window];
            coverage.Resize(e->width, e->height);
            // Damage is asked for at once, before the program can draw.
            const xcb_damage_damage_t damage = xcb_generate_id(connection);
            const xcb_void_cookie_t created = xcb_damage_create(
                connection, damage, e->window, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
            // A window that is already shown when its damage is created is
            // reported damaged whole straight away, painted or not: on a
            // busy machine the program can map its window before this
            // watcher gets here, and that report would pass for a first
            // paint of a window still empty. Events carry the sequence
            // number of the last request of ours the server handled, so a
            // request sent right behind marks where that report ends.
            coverage.createSequence = static_cast<std::uint16_t>(created.sequence);
            xcb_discard_reply(connection, xcb_get_input_focus(connection).sequence);
            xcb_flush(connection);
        } else if (type == XCB_CONFIGURE_NOTIFY) {
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            auto it = windows.find(e->window);
            if (it != windows.end()) {
                it->second.Resize(e->width, e->height);
            }
        } else if (type == XCB_MAP_NOTIFY) {
            auto* e = reinterpret_cast<xcb_map_notify_event_t*>(event);
            auto it = windows.find(e->window);
            if (it != windows.end()) {
                it->second.mapped = true;
                if (it->second.Whole()) {
                    return e->window;
                }
            }
        } else if (type == XCB_UNMAP_NOTIFY) {
            auto* e = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
            auto it = windows.find(e->window);
            if (it != windows.end()) {
                it->second.mapped = false;
            }
        } else if (type == damageEvent) {
            auto* e = reinterpret_cast<xcb_damage_notify_event_t*>(event);
            auto it = windows.find(e->drawable);
            if (it != windows.end() && e->sequence != it->second.createSequence) {
                it->second.Resize(e->geometry.width, e->geometry.height);
                it->second.Add(e->area.x, e->area.y, e->area.width, e->area.height);
                if (it->second.Whole()) {
                    return e->drawable;
                }
            }
        }
        return 0;
    }

    xcb_connection_t* connection;
    xcb_window_t root;
    int damageEvent;
    std::map<xcb_window_t, Coverage> windows;
};

}  // namespace

int main(int argc, char** argv) {
    int turns = 0;
    int arg = 1;
    for (; arg < argc; ++arg) {
        if (std::strcmp(argv[arg], "--turns") == 0 && arg + 1 < argc) {
            turns = std::atoi(argv[++arg]);
        } else if (std::strcmp(argv[arg], "--") == 0) {
            ++arg;
            break;
        } else {
            break;
        }
    }
    if (arg >= argc) {
        std::fprintf(stderr, "usage: %s [--turns N] [--] program [arguments]\n", argv[0]);
        return 2;
    }
    Watcher watcher;
    const double start = NowMs();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[arg], argv + arg);
        _exit(127);
    }
    const xcb_window_t window = watcher.WaitWhole(20000);
    const double firstMs = NowMs() - start;
    const long firstKb = ResidentKb(pid);
    double turnMedian = 0;
    long afterKb = 0;
    if (window && turns > 0) {
        watcher.Quiet(400);
        watcher.Focus(window);
        watcher.Quiet(100);
        std::vector<double> times;
        for (int i = 0; i < turns; ++i) {
            watcher.ResetAll(0.99);
            const double pressed = NowMs();
            watcher.PressKey(window, 0xFF53);  // Right
            if (!watcher.WaitWhole(5000)) {
                const Coverage& c = watcher.CoverageOf(window);
                std::fprintf(stderr, "firstpaint: turn %d repainted %ld of %d x %d pixels\n", i + 1,
                             c.covered, c.width, c.height);
                break;
            }
            times.push_back(NowMs() - pressed);
            watcher.Quiet(30);
        }
        std::sort(times.begin(), times.end());
        turnMedian = times.empty() ? 0 : times[times.size() / 2];
        afterKb = times.size() == static_cast<std::size_t>(turns) ? ResidentKb(pid) : 0;
    }
    kill(pid, SIGTERM);
    for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i) {
        usleep(20000);
    }
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (!window) {
        std::fprintf(stderr, "firstpaint: no window was painted whole\n");
        return 1;
    }
    std::printf("%.1f %ld %.1f %ld\n", firstMs, firstKb, turnMedian, afterKb);
    return 0;
}
