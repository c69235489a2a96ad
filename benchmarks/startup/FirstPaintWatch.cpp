// SPDX-License-Identifier: GPL-3.0-or-later
// Starts a program and reports, from the X server's own account, when its
// window was first painted whole: the time from exec to the moment the DAMAGE
// extension has reported every pixel of a mapped top-level window, the
// program's resident memory and processor time at that moment, and the X
// server's processor time over the same span (--server PID names it).
// --settle MS leaves out what is painted in the first MS milliseconds and
// times the first whole paint after them (the notifier shows its note after
// such a pause; the row is then that paint minus the pause).
// With --turns N it then presses the Right key N times, timing each press to
// the repaint of the window (99 % of it: the command bar over the page need
// not be flushed again), and reads the resident memory again.
// With --pen N it then draws one stroke of N moves with the first button
// through XTEST in the middle of the window: each move is timed to the first
// damage of the window after it, and the button's release likewise.
//
// Output, one line of name=value pairs: first_ms rss_kb cpu_ms xcpu_ms, with
// --turns turn_ms rss_after_kb, with --pen move_p50_ms move_p90_ms lift_ms
// (lift_ms -1: no repaint within a second of the release).
#include <dirent.h>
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

// Processor time of every thread of a process so far, in milliseconds, from
// the scheduler's own account (nanoseconds, not the 10 ms ticks of stat).
double CpuMs(pid_t pid) {
    if (pid <= 0) {
        return 0;
    }
    const std::string folder = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(folder.c_str());
    if (!tasks) {
        return 0;
    }
    double ns = 0;
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        FILE* file = std::fopen((folder + "/" + entry->d_name + "/schedstat").c_str(), "r");
        if (file) {
            unsigned long long onCpu = 0;
            if (std::fscanf(file, "%llu", &onCpu) == 1) {
                ns += static_cast<double>(onCpu);
            }
            std::fclose(file);
        }
    }
    closedir(tasks);
    return ns / 1e6;
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * (values.size() - 1) + 0.5)];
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
    // Damage reports since the window was made, whole or not.
    long damages = 0;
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

    // Handles events until `window` is reported damaged again; the time it
    // took, or -1 after `timeoutMs`.
    double WaitDamage(xcb_window_t window, double timeoutMs) {
        const double start = NowMs();
        const long before = windows[window].damages;
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                Handle(event);
                free(event);
            }
            if (windows[window].damages > before) {
                return NowMs() - start;
            }
            const double left = start + timeoutMs - NowMs();
            if (left <= 0) {
                return -1;
            }
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            poll(&fd, 1, static_cast<int>(left) + 1);
        }
    }

    // The window's top-left corner on the root window.
    void Origin(xcb_window_t window, int& x, int& y) {
        x = y = 0;
        auto* reply = xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
        if (reply) {
            x = reply->dst_x;
            y = reply->dst_y;
            free(reply);
        }
    }

    void Pointer(std::uint8_t type, std::uint8_t detail, int x, int y) {
        xcb_test_fake_input(connection, type, detail, XCB_CURRENT_TIME, root,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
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
                ++it->second.damages;
                if (ignoreBefore > 0 && NowMs() < ignoreBefore) {
                    return 0;
                }
                it->second.Add(e->area.x, e->area.y, e->area.width, e->area.height);
                if (it->second.Whole()) {
                    return e->drawable;
                }
            }
        }
        return 0;
    }

public:
    // Damage reported before this moment (NowMs) is left out of the cover.
    double ignoreBefore = 0;

private:
    xcb_connection_t* connection;
    xcb_window_t root;
    int damageEvent;
    std::map<xcb_window_t, Coverage> windows;
};

}  // namespace

int main(int argc, char** argv) {
    int turns = 0;
    int moves = 0;
    double settleMs = 0;
    pid_t server = 0;
    int arg = 1;
    for (; arg < argc; ++arg) {
        if (std::strcmp(argv[arg], "--turns") == 0 && arg + 1 < argc) {
            turns = std::atoi(argv[++arg]);
        } else if (std::strcmp(argv[arg], "--pen") == 0 && arg + 1 < argc) {
            moves = std::atoi(argv[++arg]);
        } else if (std::strcmp(argv[arg], "--settle") == 0 && arg + 1 < argc) {
            settleMs = std::atof(argv[++arg]);
        } else if (std::strcmp(argv[arg], "--server") == 0 && arg + 1 < argc) {
            server = static_cast<pid_t>(std::atol(argv[++arg]));
        } else if (std::strcmp(argv[arg], "--") == 0) {
            ++arg;
            break;
        } else {
            break;
        }
    }
    if (arg >= argc) {
        std::fprintf(stderr,
                     "usage: %s [--server PID] [--settle MS] [--turns N] [--pen N] [--] program "
                     "[arguments]\n",
                     argv[0]);
        return 2;
    }
    Watcher watcher;
    const double serverBefore = CpuMs(server);
    const double start = NowMs();
    watcher.ignoreBefore = settleMs > 0 ? start + settleMs : 0;
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[arg], argv + arg);
        _exit(127);
    }
    const xcb_window_t window = watcher.WaitWhole(20000 + settleMs);
    const double firstMs = NowMs() - start - settleMs;
    const long firstKb = ResidentKb(pid);
    const double cpuMs = CpuMs(pid);
    const double serverMs = server ? CpuMs(server) - serverBefore : 0;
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
    std::vector<double> moveTimes;
    double liftMs = -1;
    if (window && moves > 0) {
        watcher.Quiet(400);
        watcher.Focus(window);
        int x = 0;
        int y = 0;
        watcher.Origin(window, x, y);
        const Coverage& c = watcher.CoverageOf(window);
        x += c.width / 2 - 2 * moves;
        y += c.height / 2;
        watcher.Pointer(XCB_MOTION_NOTIFY, 0, x, y);
        watcher.Quiet(100);
        watcher.Pointer(XCB_BUTTON_PRESS, 1, x, y);
        watcher.WaitDamage(window, 1000);
        watcher.Quiet(30);
        for (int i = 1; i <= moves; ++i) {
            // A diagonal of 4 by 1 pixels per move: every move inks new pixels.
            watcher.Pointer(XCB_MOTION_NOTIFY, 0, x + 4 * i, y + (i % 8));
            const double ms = watcher.WaitDamage(window, 1000);
            if (ms >= 0) {
                moveTimes.push_back(ms);
            }
            watcher.Quiet(20);
        }
        watcher.Pointer(XCB_BUTTON_RELEASE, 1, x + 4 * moves, y + (moves % 8));
        liftMs = watcher.WaitDamage(window, 1000);
        watcher.Quiet(100);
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
    const Coverage& painted = watcher.CoverageOf(window);
    std::printf("first_ms=%.1f rss_kb=%ld cpu_ms=%.1f xcpu_ms=%.1f width=%d height=%d damages=%ld",
                firstMs, firstKb, cpuMs, serverMs, painted.width, painted.height, painted.damages);
    if (turns > 0) {
        std::printf(" turn_ms=%.1f rss_after_kb=%ld", turnMedian, afterKb);
    }
    if (moves > 0) {
        std::printf(" move_p50_ms=%.2f move_p90_ms=%.2f lift_ms=%.2f", Percentile(moveTimes, 0.5),
                    Percentile(moveTimes, 0.9), liftMs);
    }
    std::printf("\n");
    return 0;
}
