#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The real Padwick and Chimer on hostile disks and under hostile names: a
data folder on a small full tmpfs, on a read-only mount, removed while the
program runs, and named with blanks, quotes, "$( )", backticks, a newline and
non-ASCII characters; the programs themselves installed under such a name,
and the scheduler entry (at job, systemd unit) that names Chimer.

Expected every time: a message box, the ink kept (the window stays open
until it is saved), no file shorter than it was (here: every file as it
was, byte for byte, until the disk takes writes again), nothing run from a
name.

Usage: hostile_disks_test.py PADWICK CHIMER SCREEN SPY [CASE...], where SPY
is the preloaded library that records the message boxes' texts. Needs root
(to mount); exits 77, skipped, without it."""

import datetime
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "twoprograms"))
import desktop as d  # noqa: E402

SKIP = 77
# Every kind of character a shell or a unit file might take for its own.
HOSTILE = "a b'c\"d$(touch pwned-dollar)e`touch pwned-tick`f;g&h|i\nj\\k%l$HOME é✓"
PWNED = ("pwned-dollar", "pwned-tick")
# The lock files, and the notes' ids, given at the first start.
# The lock and the layout number live outside the data folder; a folder
# Padwick makes again gets the synchroniser's ignore file.
KEPT = {"note.ids", ".stignore"}


def minute(t):
    return (t.year, t.month, t.day, t.hour, t.minute)


class Case:
    """A data folder with two notes: note 1 with some ink, full size; note 2
    small. Each case mounts or names the folder its own way."""

    def __init__(self, args, work, folder_name="notes", systemd=True):
        self.padwick_built, self.chimer_built, self.screen, spy = args
        self.desk = d.Desktop(self.screen, work=os.path.join(work, "desk"), systemd=systemd,
                              spy=spy)
        self.work = work
        self.folder = os.path.join(work, folder_name)
        self.padwick_path, self.chimer_path = self.padwick_built, self.chimer_built
        self.mounts = []

    def close(self):
        self.desk.close()
        for mount in reversed(self.mounts):
            subprocess.run(["umount", "-l", mount], capture_output=True)

    def mount(self, *args):
        target = args[-1]
        result = d.run(["mount", *args])
        if result.returncode != 0:
            raise Skip("mount %s: %s" % (" ".join(args), result.stderr.strip()))
        self.mounts.append(target)

    def seed(self, records=None, width=640, height=480):
        os.makedirs(self.folder, exist_ok=True)
        page = bytearray(d.blank_page(width, height))
        for i in range(14 + 3 * width * 200, 14 + 3 * width * 201, 3):
            page[i:i + 3] = b"\x10\x20\x30"  # a line across row 200
        self.files = {
            "note.info": d.index_bytes(records or [d.record_line(), d.record_line()]),
            "notefile0.dat": bytes(page),
            "notefile1.dat": d.page_bytes(8, 8, b"\x01\x02\x03"),
        }
        for name, data in self.files.items():
            with open(os.path.join(self.folder, name), "wb") as f:
                f.write(data)
        d.write_hive(self.desk.config, savepath=self.folder, recentpg=1)

    def install_under(self, name):
        """The programs copied to <name>/bin, as a user might unpack them."""
        bin_folder = os.path.join(self.work, name, "bin")
        os.makedirs(bin_folder)
        self.padwick_path = os.path.join(bin_folder, "padwick")
        self.chimer_path = os.path.join(bin_folder, "chimer")
        shutil.copy2(self.padwick_built, self.padwick_path)
        shutil.copy2(self.chimer_built, self.chimer_path)

    def unchanged(self, what):
        """Every seeded file as it was, and nothing new but the lock files."""
        now = d.listing(self.folder)
        for name, data in self.files.items():
            got = now.pop(name, None)
            if got != data:
                d.fail("%s: %s %s" % (what, name, "is gone" if got is None else
                                      "holds %d bytes, not the %d it held" % (len(got), len(data))))
        extra = set(now) - KEPT
        if extra:
            d.fail("%s: files left over: %s" % (what, sorted(extra)))

    def saved_with_stroke(self, what, count=2):
        """Note 1 holds the stroke over its old ink; the rest as it was."""
        now = d.listing(self.folder)
        page = now.pop("notefile0.dat", b"")
        before = d.ink_pixels(self.files["notefile0.dat"])
        if len(page) != len(self.files["notefile0.dat"]) or d.ink_pixels(page) <= before + 50:
            d.fail("%s: the stroke is not in note 1 (%d bytes)" % (what, len(page)))
        index = now.pop("note.info", b"")
        if index != self.files["note.info"][:5 + 42 * count] or d.parse_index(index)[0] != count:
            d.fail("%s: the index is %r" % (what, index))
        if "notefile1.dat" in self.files and count > 1:
            if now.pop("notefile1.dat", None) != self.files["notefile1.dat"]:
                d.fail("%s: note 2 changed" % what)
        extra = set(now) - KEPT
        if extra:
            d.fail("%s: files left over: %s" % (what, sorted(extra)))

    def start_padwick(self):
        return d.Padwick(self.desk, self.padwick_path)

    def start_chimer(self):
        return d.Chimer(self.desk, self.chimer_path)


class Skip(Exception):
    pass


def said(program, what, *parts):
    """Closes the program's message boxes; one of them must name each part
    (the file, the system's reason)."""
    texts = program.messages()
    for part in parts:
        if not any(part in text for text in texts):
            d.fail("%s: no message saying %r, only %r" % (what, part, texts))


def refused_close(padwick, case, what, reason):
    """Escape on a disk that takes no writes: a message, the window stays
    open, the files stay as they were."""
    padwick.close()
    said(padwick, what, "The changes are not saved", os.path.join(case.folder, "notefile0.dat"),
         reason)
    if not padwick.running():
        d.fail("%s: the window closed with the stroke unsaved" % what)
    case.unchanged(what)


def saved_close(padwick, what):
    padwick.close()
    texts = padwick.messages(bound=1.0)
    if texts:
        d.fail("%s: unexpected messages %r" % (what, texts))
    if padwick.wait_end() != 0:
        d.fail("%s: exit status %d" % (what, padwick.process.returncode))


# ---- the cases -----------------------------------------------------------

def full_disk(case):
    """Padwick on a tmpfs that fills up, its settings there too: the page
    turn and the close are refused with a message, the settings file stays
    as it was; once space is freed the close saves the ink."""
    os.makedirs(case.folder)
    case.mount("-t", "tmpfs", "-o", "size=2304k", "tmpfs", case.folder)
    case.desk.config = case.desk.env["XDG_CONFIG_HOME"] = os.path.join(case.folder, "config")
    case.seed()
    hive = os.path.join(case.desk.config, "padwick", "HKEY_CURRENT_USER.reg")
    hive_bytes = open(hive, "rb").read()
    filler = os.path.join(case.folder, "filler")
    subprocess.run(["dd", "if=/dev/zero", "of=" + filler, "bs=4k"], capture_output=True)
    case.files["filler"] = open(filler, "rb").read()
    padwick = case.start_padwick()
    padwick.stroke(100, 200)
    padwick.go(1)  # the page must be saved before the next is shown
    said(padwick, "full disk, page turn", "No space left on device")
    refused_close(padwick, case, "full disk", "No space left on device")
    if open(hive, "rb").read() != hive_bytes:
        d.fail("full disk: the settings file changed to %r" % open(hive, "rb").read())
    os.unlink(filler)
    del case.files["filler"]
    saved_close(padwick, "full disk, space freed")
    case.saved_with_stroke("full disk, space freed")


def read_only(case):
    """Padwick on a folder mounted read-only: the close is refused with a
    message; once the mount takes writes the close saves the ink."""
    source = case.folder + "-rw"
    case.folder, writable = source, case.folder
    case.seed()
    case.folder = writable
    os.makedirs(case.folder)
    case.mount("--bind", source, case.folder)
    case.mount("-o", "remount,bind,ro", case.folder)
    d.write_hive(case.desk.config, savepath=case.folder, recentpg=1)
    padwick = case.start_padwick()
    padwick.stroke(100, 200)
    refused_close(padwick, case, "read-only", "Read-only file system")
    case.mount("-o", "remount,bind,rw", case.folder)
    saved_close(padwick, "read-only, then writable")
    case.saved_with_stroke("read-only, then writable")


def removed(case):
    """The data folder removed while Padwick runs: turning the page is
    refused with a message; the close makes the folder again and saves the
    ink and the index (note 2's file went with the folder)."""
    case.seed()
    padwick = case.start_padwick()
    padwick.stroke(100, 200)
    shutil.rmtree(case.folder)
    padwick.go(1)
    said(padwick, "removed folder, page turn", os.path.join(case.folder, "notefile0.dat"),
         "No such file or directory")
    saved_close(padwick, "removed folder")
    del case.files["notefile1.dat"]
    case.saved_with_stroke("removed folder", count=2)


def chimer_full_disk(case):
    """Chimer dismisses a due reminder on a full disk that also holds its
    settings and its systemd units: messages, and the index, the settings
    and the units of its earlier registration stay as they were."""
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    os.makedirs(case.folder)
    case.mount("-t", "tmpfs", "-o", "size=1m", "tmpfs", case.folder)
    case.desk.config = case.desk.env["XDG_CONFIG_HOME"] = os.path.join(case.folder, "config")
    case.seed([d.record_line(1, minute(now - datetime.timedelta(minutes=30))),
               d.record_line(1, minute(now + datetime.timedelta(days=1)))], 64, 48)
    tag = hashlib.sha256(("%d:%s" % (os.getuid(), os.path.realpath(case.chimer_path))).encode())
    units = os.path.join(case.desk.config, "systemd", "user")
    os.makedirs(units)
    kept = {os.path.join(case.desk.config, "padwick", "HKEY_CURRENT_USER.reg"): None}
    for kind in ("service", "timer"):
        path = os.path.join(units, "padwick-run-at-%s.%s" % (tag.hexdigest()[:32], kind))
        with open(path, "w") as f:
            f.write("[Unit]\nDescription=an earlier registration\n")
        kept[path] = None
    for path in kept:
        kept[path] = open(path, "rb").read()
    filler = os.path.join(case.folder, "filler")
    subprocess.run(["dd", "if=/dev/zero", "of=" + filler, "bs=4k"], capture_output=True)
    case.files["filler"] = open(filler, "rb").read()
    chimer = case.start_chimer()
    chimer.dismiss()
    said(chimer, "Chimer, full disk", os.path.join(case.folder, "note.info"),
         "No space left on device")
    chimer.wait_end()
    case.unchanged("Chimer, full disk")
    for path, data in kept.items():
        if open(path, "rb").read() != data:
            d.fail("Chimer, full disk: %s now holds %r" % (path, open(path, "rb").read()))


def chimer_read_only(case):
    """Chimer dismisses a due reminder in a read-only folder: a message, and
    the index stays as it was."""
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    due = minute(now - datetime.timedelta(minutes=30))
    source = case.folder + "-rw"
    case.folder, writable = source, case.folder
    case.seed([d.record_line(1, due), d.record_line()])
    case.folder = writable
    os.makedirs(case.folder)
    case.mount("--bind", source, case.folder)
    case.mount("-o", "remount,bind,ro", case.folder)
    d.write_hive(case.desk.config, savepath=case.folder, recentpg=1)
    chimer = case.start_chimer()
    chimer.dismiss()
    said(chimer, "Chimer, read-only", case.folder, "Read-only file system")
    chimer.wait_end()
    case.unchanged("Chimer, read-only")


def chimer_removed(case):
    """The data folder removed while Chimer shows a reminder: a message on
    Dismiss, no folder made, no index written anywhere."""
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    case.seed([d.record_line(1, minute(now - datetime.timedelta(minutes=30))),
               d.record_line()])
    chimer = case.start_chimer()
    shutil.rmtree(case.folder)
    chimer.dismiss()
    said(chimer, "Chimer, removed folder", case.folder, "No such file or directory")
    chimer.wait_end()
    if os.path.exists(case.folder):
        d.fail("Chimer made the removed folder again: %s" % os.listdir(case.folder))


def check_pwned(case, what):
    for folder in ("/", "/tmp", case.work, case.desk.home, os.getcwd()):
        for name in PWNED:
            path = os.path.join(folder, name)
            if os.path.exists(path):
                os.unlink(path)
                d.fail("%s: %s was made by a name" % (what, path))


STUB = """#!/bin/sh
{ printf '%s\\n' "$0"; echo "$#"; } > "$(dirname "$0")/../../ran"
"""


def stub_chimer(case):
    """The installed Chimer replaced by a script that records how it was
    started, in a plain file beside the hostile folder."""
    with open(case.chimer_path, "w") as f:
        f.write(STUB)
    os.chmod(case.chimer_path, 0o755)
    return os.path.join(case.work, "ran")


def check_ran(case, ran, what):
    if not os.path.exists(ran):
        d.fail("%s: the scheduled command did not start Chimer" % what)
    with open(ran, "rb") as f:
        text = f.read()
    os.unlink(ran)
    expected = case.chimer_path.encode() + b"\n0\n"
    if text != expected:
        d.fail("%s: the scheduled command started %r, not %r" % (what, text, expected))
    check_pwned(case, what)


def at_jobs_naming(text):
    jobs = []
    for line in d.run(["atq"]).stdout.splitlines():
        number = line.split("\t")[0].strip()
        job = subprocess.run(["at", "-c", number], capture_output=True).stdout
        if text in job:
            jobs.append((number, job))
    return jobs


def hostile_names_at(case):
    """Padwick and Chimer installed under a hostile name, their data folder
    under one too; Padwick saves there and registers Chimer with atd, and
    Chimer dismisses there and registers itself: each job starts exactly
    that program, and nothing runs from a name."""
    if not d.run(["pgrep", "-x", "atd"]).stdout.strip():
        raise Skip("atd is not running")
    case.install_under(HOSTILE)
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    later = minute(now + datetime.timedelta(days=1, hours=2))
    case.seed([d.record_line(1, minute(now - datetime.timedelta(minutes=30))),
               d.record_line(1, later)])
    try:
        padwick = case.start_padwick()
        padwick.stroke(100, 200)
        saved_close(padwick, "hostile names")
        case.saved_with_stroke("hostile names")
        check_pwned(case, "Padwick under hostile names")
        run_at_job(case, "Padwick's at job")

        chimer = case.start_chimer()
        chimer.dismiss()
        if chimer.wait_end() != 0 or chimer.messages(bound=0.5):
            d.fail("Chimer under hostile names did not end cleanly: %s" % chimer.stderr())
        index = open(os.path.join(case.folder, "note.info"), "rb").read()
        if index[5:47] != d.record_line(2, minute(now - datetime.timedelta(minutes=30))):
            d.fail("Chimer's dismissal is not in the index: %r" % index)
        check_pwned(case, "Chimer under hostile names")
        run_at_job(case, "Chimer's at job")
    finally:
        for number, _ in at_jobs_naming(case.work.encode()):
            subprocess.run(["atrm", number])


def run_at_job(case, what):
    jobs = at_jobs_naming(case.work.encode())
    if len(jobs) != 1:
        d.fail("%s: %d jobs name this run's Chimer" % (what, len(jobs)))
    number, job = jobs[0]
    real = case.chimer_path + ".real"
    os.rename(case.chimer_path, real)
    try:
        ran = stub_chimer(case)
        # What atd does with the job: hand its text to /bin/sh.
        subprocess.run(["/bin/sh"], input=job, capture_output=True, cwd="/")
        check_ran(case, ran, what)
    finally:
        os.replace(real, case.chimer_path)
    subprocess.run(["atrm", number])


def unit_words(line):
    """The words of a unit file's command line, unquoted as systemd does
    ("..." with C escapes, "%%" and "$$"); a lone "%" or "$" would be a
    specifier or a variable, which systemd would expand: refused here."""
    words, i = [], 0
    while i < len(line):
        if line[i:i + 1] in (b" ", b"\t"):
            i += 1
            continue
        word = b""
        if line[i:i + 1] == b'"':
            i += 1
            while line[i:i + 1] != b'"':
                if i >= len(line):
                    d.fail("unterminated quote in %r" % line)
                if line[i:i + 1] == b"\\":
                    nxt = line[i + 1:i + 2]
                    if nxt == b"x":
                        word += bytes([int(line[i + 2:i + 4], 16)])
                        i += 4
                        continue
                    word += {b"n": b"\n", b"t": b"\t"}.get(nxt, nxt)
                    i += 2
                    continue
                word += line[i:i + 1]
                i += 1
            i += 1
        else:
            while i < len(line) and line[i:i + 1] not in (b" ", b"\t"):
                word += line[i:i + 1]
                i += 1
        for sign in (b"%", b"$"):
            rest = word.replace(sign + sign, b"")
            if sign in rest:
                d.fail("the unit would expand %r in %r" % (sign, word))
            word = word.replace(sign + sign, sign)
        words.append(word)
    return words


def hostile_names_systemd(case):
    """As above with a (stand-in) systemd user manager: Padwick writes the
    unit; its ExecStart, run as systemd would run it, starts exactly the
    installed Chimer."""
    case.install_under(HOSTILE)
    now = datetime.datetime.now().replace(second=0, microsecond=0)
    case.seed([d.record_line(), d.record_line(1, minute(now + datetime.timedelta(days=1)))])
    padwick = case.start_padwick()
    padwick.stroke(100, 200)
    saved_close(padwick, "hostile names, systemd")
    case.saved_with_stroke("hostile names, systemd")
    units = os.path.join(case.desk.config, "systemd", "user")
    services = [n for n in os.listdir(units) if n.endswith(".service")] if os.path.isdir(units) else []
    if len(services) != 1:
        d.fail("systemd: %d service units written" % len(services))
    text = open(os.path.join(units, services[0]), "rb").read()
    starts = [l[len(b"ExecStart="):] for l in text.split(b"\n") if l.startswith(b"ExecStart=")]
    if len(starts) != 1:
        d.fail("systemd: the unit holds %d ExecStart lines: %r" % (len(starts), text))
    words = unit_words(starts[0])
    ran = stub_chimer(case)
    subprocess.run([w.decode("utf-8", "surrogateescape") for w in words], cwd="/",
                   capture_output=True)
    check_ran(case, ran, "systemd unit")


CASES = {
    "full_disk": (full_disk, {}),
    "read_only": (read_only, {}),
    "removed_folder": (removed, {"folder_name": HOSTILE}),
    "chimer_full_disk": (chimer_full_disk, {}),
    "chimer_read_only": (chimer_read_only, {}),
    "chimer_removed_folder": (chimer_removed, {"folder_name": HOSTILE}),
    "hostile_names_at": (hostile_names_at, {"folder_name": HOSTILE + " data", "systemd": False}),
    "hostile_names_systemd": (hostile_names_systemd, {"folder_name": HOSTILE + " data"}),
}


def main():
    if os.geteuid() != 0:
        print("SKIP: mounting needs root")
        return SKIP
    args = sys.argv[1:5]
    chosen = sys.argv[5:] or list(CASES)
    failed = skipped = 0
    for name in chosen:
        function, options = CASES[name]
        work = tempfile.mkdtemp(prefix="padwick-disks-")
        case = Case(args, work, **options)
        try:
            function(case)
            print("ok   " + name, flush=True)
        except Skip as why:
            skipped += 1
            print("skip %s: %s" % (name, why), flush=True)
        except d.Failure as failure:
            failed += 1
            print("FAIL %s: %s" % (name, failure), flush=True)
            for program in case.desk.programs:
                print("     %s said: %s" % (program.title, program.stderr().strip()), flush=True)
        finally:
            case.close()
            shutil.rmtree(work, ignore_errors=True)
    print("hostile disks: %d passed, %d failed, %d skipped" % (
        len(chosen) - failed - skipped, failed, skipped))
    if failed:
        return 1
    return SKIP if skipped == len(chosen) else 0


if __name__ == "__main__":
    sys.exit(main())
