# SPDX-License-Identifier: GPL-3.0-or-later
"""Drives the real Padwick and Chimer in an X server (Xvfb) with xdotool, and
reads and writes the files they share: the registry hive, the note index and
the page files. Used by the two-program and the hostile-disk tests.

Every wait polls for a state with a generous bound; nothing is timed."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

PAPER_BAR_ROWS = 60
PAGE_MAGIC = b"b1.00\0"
EMPTY_INK = b"\xff\x00\xff"


class Failure(Exception):
    pass


def fail(text):
    raise Failure(text)


def wait_for(what, test, bound=30.0, step=0.1):
    """Polls `test` until it returns something true; fails after `bound` s."""
    end = time.monotonic() + bound
    while True:
        value = test()
        if value:
            return value
        if time.monotonic() > end:
            fail("gave up waiting for " + what)
        time.sleep(step)


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def xdotool(*args):
    return run(["xdotool", *[str(a) for a in args]]).stdout.split()


# ---- files ---------------------------------------------------------------

def record_line(state=0, alarm=None, snooze=None):
    """One 42-byte index line; times are (y, m, d, H, M) or None for zeros."""
    def stamp(t):
        if t is None:
            return "0000-00-00 00:00:00"
        return "%04d-%02d-%02d %02d:%02d:00" % t
    line = "%d %s %s\n" % (state, stamp(alarm), stamp(snooze if snooze else alarm))
    assert len(line) == 42, line
    return line.encode()


def index_bytes(lines):
    return struct.pack("<i", len(lines)) + b"\n" + b"".join(lines or [record_line()])


def parse_index(data):
    count = struct.unpack("<i", data[:4])[0]
    body = data[5:]
    return count, [body[i:i + 42] for i in range(0, len(body), 42)]


def page_bytes(width, height, pixel):
    return PAGE_MAGIC + struct.pack("<ii", height, width) + pixel * (width * height)


def blank_page(width, height):
    return page_bytes(width, height, EMPTY_INK)


def ink_pixels(data):
    """How many pixels of a page file hold ink (not the empty colour)."""
    if data[:6] != PAGE_MAGIC:
        fail("not a page file: %r" % data[:6])
    height, width = struct.unpack("<ii", data[6:14])
    if len(data) != 14 + width * height * 3:
        fail("page file of %d bytes for %dx%d" % (len(data), width, height))
    pixels = data[14:]
    return sum(1 for i in range(0, len(pixels), 3) if pixels[i:i + 3] != EMPTY_INK)


def write_hive(config_home, savepath=None, recentpg=None):
    """The user's registry hive with the data folder and the remembered
    note; the data folder as UTF-16 text with its NUL, so that any name
    (also one with a newline) is stored as it is."""
    folder = os.path.join(config_home, "padwick")
    os.makedirs(folder, exist_ok=True)
    lines = ["Padwick Registry Hive 1", "", "[HKEY_CURRENT_USER\\Software\\tolmar\\pennib]"]
    if recentpg is not None:
        lines.append('"recentpg"=hex:' + ",".join("%02x" % b for b in struct.pack("<i", recentpg)))
    if savepath is not None:
        data = (savepath + "\0").encode("utf-16-le")
        lines.append('"savepath"=hex(1):' + ",".join("%02x" % b for b in data))
    with open(os.path.join(folder, "HKEY_CURRENT_USER.reg"), "w", encoding="utf-8") as hive:
        hive.write("\n".join(lines) + "\n\n")


def listing(folder):
    """name -> bytes of every file in `folder`."""
    out = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                out[name] = f.read()
    return out


def preload_list(executable, *libraries):
    """LD_PRELOAD for `libraries` in `executable`: a sanitizer's runtime must
    come first, so one the program links is named before them."""
    names = [lib for lib in libraries if lib]
    for line in run(["ldd", executable]).stdout.splitlines():
        if "libasan" in line and "=>" in line:
            names.insert(0, line.split("=>")[1].split()[0])
            break
    return ":".join(names)


# ---- the screen ----------------------------------------------------------

class Screen:
    """The X server's screen, read from the file Xvfb keeps it in (-fbdir)."""

    def __init__(self, path):
        self.path = path

    def grab(self):
        with open(self.path, "rb") as f:
            data = f.read()
        header = struct.unpack(">25I", data[:100])
        size, self.width, self.height = header[0], header[4], header[5]
        bpp, stride, colours = header[11], header[12], header[19]
        assert bpp == 32 and header[7] == 0, header
        self.data, self.stride, self.base = data, stride, size + colours * 12
        return self

    def at(self, x, y):
        offset = self.base + y * self.stride + x * 4
        return self.data[offset:offset + 3]  # blue, green, red

    def find(self, bgr, rows=PAPER_BAR_ROWS):
        """The centre of the pixels of colour `bgr` in the top rows."""
        found = [(x, y) for y in range(min(rows, self.height)) for x in range(self.width)
                 if self.at(x, y) == bgr]
        if not found:
            return None
        return (sum(x for x, _ in found) // len(found), sum(y for _, y in found) // len(found))

    def bar_start(self, x, y):
        """The first pixel of the command bar that holds (x, y): left of it
        lies the paper (the page-number box may lie further left)."""
        paper = self.at(x, self.height - 1)
        while x > 0 and self.at(x - 1, y) != paper:
            x -= 1
        return x


# Colours of the command bars' buttons as the screen holds them (B, G, R).
NEW_NOTE_SPARKLE = b"\x00\xc0\xff"   # Padwick's new-note button, 255 192 0
DISMISS_GROUND = b"\x00\x64\x00"     # Chimer's Dismiss button, 0 100 0


# ---- the programs --------------------------------------------------------

FAKE_SYSTEMCTL = """#!/bin/sh
# Answers as a running user manager would and records every other call.
echo "$*" >> "$(dirname "$0")/systemctl.log"
case "$*" in *is-system-running*) echo running ;; esac
exit 0
"""


class Desktop:
    """One test's fresh HOME, configuration and runtime folders, and the
    programs started in them."""

    def __init__(self, screen_file, work=None, systemd=True, spy=None):
        self.work = work or tempfile.mkdtemp(prefix="padwick-rel-")
        self.screen = Screen(screen_file)
        self.home = os.path.join(self.work, "home")
        self.config = os.path.join(self.home, ".config")
        self.runtime = os.path.join(self.work, "runtime")
        self.tools = os.path.join(self.work, "tools")
        for folder in (self.home, self.config, self.runtime, self.tools):
            os.makedirs(folder, exist_ok=True)
        os.chmod(self.runtime, 0o700)
        self.env = dict(os.environ, HOME=self.home, XDG_CONFIG_HOME=self.config,
                        XDG_RUNTIME_DIR=self.runtime, QT_QPA_PLATFORM="xcb",
                        QT_SCALE_FACTOR="1")
        self.env.pop("XDG_DOCUMENTS_DIR", None)
        if systemd:
            # A stand-in user manager: registrations become unit files in
            # this HOME and nothing is ever started by them.
            os.makedirs(os.path.join(self.runtime, "systemd"), exist_ok=True)
            open(os.path.join(self.runtime, "systemd", "private"), "w").close()
            path = os.path.join(self.tools, "systemctl")
            with open(path, "w") as f:
                f.write(FAKE_SYSTEMCTL)
            os.chmod(path, 0o755)
            self.env["PATH"] = self.tools + os.pathsep + self.env.get("PATH", "")
        self.programs = []
        # The library that records the programs' message boxes, if any.
        self.spy = spy

    def close(self):
        for program in self.programs:
            program.kill()
        shutil.rmtree(self.work, ignore_errors=True)



class Program:
    """A running Padwick or Chimer and its windows."""

    def __init__(self, desktop, executable, title, extra_env=None):
        self.desktop = desktop
        self.title = title
        self.log = os.path.join(desktop.work, "%s-%d.log" % (title.split()[0], len(desktop.programs)))
        self.said = self.log + ".messages"
        self.heard = 0
        env = dict(desktop.env, **(extra_env or {}))
        preload = preload_list(executable, desktop.spy, env.pop("LD_PRELOAD", None))
        if preload:
            env.update(LD_PRELOAD=preload, PADWICK_MESSAGE_LOG=self.said)
        self.process = subprocess.Popen([executable], env=env,
                                        stderr=open(self.log, "wb"), stdout=subprocess.DEVNULL)
        desktop.programs.append(self)
        self.window = wait_for(title + " window", self._main_window)
        time.sleep(0.3)  # the first paint

    def _main_window(self):
        if self.process.poll() is not None:
            fail("%s ended at start (%s): %s" % (self.title, self.process.returncode,
                                                  self.stderr()))
        for window in self.windows():
            if xdotool("getwindowname", window) == self.title.split():
                return window
        return None

    def stderr(self):
        with open(self.log, "rb") as f:
            return f.read().decode(errors="replace")

    def windows(self):
        return xdotool("search", "--onlyvisible", "--pid", self.process.pid)

    def dialogs(self):
        """Visible windows of this program other than its main window."""
        if self.process.poll() is not None:
            return []
        return [w for w in self.windows() if w != self.window]

    def running(self):
        return self.process.poll() is None

    def kill(self):
        if self.running():
            self.process.kill()
            self.process.wait()

    def front(self):
        """Raised above the other program and given the keyboard (there is
        no window manager to do it)."""
        xdotool("windowraise", self.window)
        xdotool("windowfocus", "--sync", self.window)
        time.sleep(0.15)

    def key(self, *keys):
        for k in keys:
            xdotool("key", k)
            time.sleep(0.1)

    def click(self, x, y):
        xdotool("mousemove", x, y, "click", 1)
        time.sleep(0.4)

    def stroke(self, x, y):
        xdotool("mousemove", x, y, "mousedown", 1)
        for step in range(1, 6):
            xdotool("mousemove", x + step * 20, y + step * 5)
            time.sleep(0.05)
        xdotool("mouseup", 1)
        time.sleep(0.3)

    def wait_dialog(self, bound=15.0):
        return wait_for("a dialog of " + self.title, lambda: self.dialogs()[:1], bound)[0]

    def title_of(self, window):
        """A dialog's caption. (Its text cannot be read from outside: a
        message box takes Ctrl+C only on Windows, and its label is not
        selectable here.)"""
        return " ".join(xdotool("getwindowname", window))

    def answer_dialog(self, window, key="Return"):
        xdotool("windowfocus", "--sync", window)
        time.sleep(0.2)
        xdotool("key", key)
        wait_for("the dialog to close", lambda: window not in self.dialogs(), 15)

    def messages(self, bound=1.5):
        """Closes every message box that opens within `bound` s of the last
        one; returns their texts (with the spy) or captions (without)."""
        captions = []
        while True:
            end = time.monotonic() + bound
            found = []
            while not found and time.monotonic() < end:
                found = self.dialogs()
                time.sleep(0.1)
            if not found:
                break
            captions.append(self.title_of(found[0]))
            self.answer_dialog(found[0])
        if not self.desktop.spy:
            return captions
        return self.texts()

    def texts(self):
        """What the program said since this was last asked (with the spy)."""
        if not os.path.exists(self.said):
            return []
        with open(self.said, "rb") as f:
            data = f.read()
        new, self.heard = data[self.heard:], len(data)
        return [t.decode("utf-8", "replace") for t in new.split(b"\0")[:-1]]

    def wait_end(self, bound=30.0):
        wait_for(self.title + " to end", lambda: not self.running(), bound)
        return self.process.returncode


class Padwick(Program):
    TITLE = "Scriva 2005 Pro"

    def __init__(self, desktop, executable, extra_env=None):
        super().__init__(desktop, executable, self.TITLE, extra_env)

    def bar(self):
        """(x, y) of the "@" menu and of the new-note button."""
        def find():
            screen = self.desktop.screen.grab()
            sparkle = screen.find(NEW_NOTE_SPARKLE)
            if sparkle is None:
                return None
            return (screen.bar_start(*sparkle) + 12, sparkle[1]), sparkle
        return wait_for("Padwick's command bar", find, 15)

    def menu(self, downs):
        """Picks the menu item `downs` places down (separators skipped)."""
        self.front()
        self.click(*self.bar()[0])
        self.key(*(["Down"] * downs), "Return")

    def new_note(self):
        self.front()
        self.click(*self.bar()[1])

    def delete_note(self):
        self.menu(4)  # About, New Note, Clear Note, Delete Note
        question = self.wait_dialog()
        if self.title_of(question) != "Confirm":
            fail("Delete Note did not ask")
        self.answer_dialog(question, "alt+y")

    def move_note(self, position):
        self.menu(5)  # ... Delete Note, Move Note
        dialog = self.wait_dialog()
        if self.title_of(dialog) != "Re-Order Note":
            fail("Move Note opened no Re-Order Note dialog")
        xdotool("windowfocus", "--sync", dialog)
        self.key(str(position))
        self.answer_dialog(dialog)

    def set_reminder(self, hour, minute):
        """Alarm... on the note on show, which has no reminder yet: the time
        typed, today's date."""
        self.menu(7)  # ... Move Note, Revert to Saved, Alarm...
        dialog = self.wait_dialog()
        if self.title_of(dialog) != "Set Reminder":
            fail("Alarm... opened no Set Reminder dialog")
        xdotool("windowfocus", "--sync", dialog)
        time.sleep(0.2)
        # The focus starts on "Disable"; the time boxes come before it.
        self.key("space", "shift+Tab", "ctrl+a", *("%02d" % minute),
                 "shift+Tab", "ctrl+a", *str(hour), "Tab", "Tab", "Tab", "space")
        wait_for("the dialog to close", lambda: dialog not in self.dialogs(), 15)

    def go(self, steps):
        self.front()
        self.key(*(["Right" if steps > 0 else "Left"] * abs(steps)))

    def close(self):
        self.front()
        self.key("Escape")


class Chimer(Program):
    TITLE = "Chimer"

    def __init__(self, desktop, executable):
        super().__init__(desktop, executable, self.TITLE)

    def bar(self):
        def find():
            screen = self.desktop.screen.grab()
            dismiss = screen.find(DISMISS_GROUND)
            if dismiss is None:
                return None
            return (screen.bar_start(*dismiss) + 12, dismiss[1]), dismiss
        return wait_for("Chimer's command bar", find, 15)

    def snooze_15(self):
        self.front()
        self.click(*self.bar()[0])
        # "Snooze" opens its pop-up: "in 5 min", "in 10 min", "in 15 min".
        self.key("Down", "Right", "Down", "Down", "Return")
        time.sleep(0.5)

    def dismiss(self):
        self.front()
        self.click(*self.bar()[1])
        time.sleep(0.5)

    def dismiss_all(self):
        self.front()
        self.click(*self.bar()[0])
        # Snooze, Dismiss, Dismiss all; then "Dismiss all reminders?".
        self.key("Down", "Down", "Down", "Return")
        question = self.wait_dialog()
        if self.title_of(question) != "Confirm":
            fail("Dismiss all did not ask")
        self.answer_dialog(question, "alt+y")

    def shown(self, colours, at=(100, 100)):
        """Which of `colours` (name -> blue, green, red) the page shows at
        `at`; None for none of them."""
        pixel = self.desktop.screen.grab().at(*at)
        for name, colour in colours.items():
            if pixel == colour:
                return name
        return None
