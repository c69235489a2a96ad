#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Ends a scripted session of Padwick and Chimer at every file-system step,
and at random moments, and checks what a fresh start finds each time.

A run without a kill records the notes' state after each command. A run
killed during command k must leave, after the next start: the notes of the
last completed command (k - 1) or of command k, each note's page as saved
before or during command k, each note with its own reminder; no temporary;
no truncated or empty file; no lock held. A kill at a step also loses what
was written and not yet flushed, as a power cut would.

  killtest.py --session kill_session --shim kill_shim.so --steps all
  killtest.py ... --steps none --random 500 --seed 7
"""
import argparse
import concurrent.futures
import hashlib
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

DATA = "home/Documents/Scriva Doc"
SETTINGS = "home/.config/padwick"
INDEX = "note.info"
PAGE = re.compile(r"^notefile(\d+)\.dat$")
# Files a data folder may hold after a start: the index, the notes' ids, its
# layout count, its lock (empty by design) and the pages.
DATA_NAMES = re.compile(
    r"^(note\.info|note\.ids|\.stignore|notefile\d+\.dat)$")
SETTINGS_NAMES = re.compile(r"^HKEY_[A-Z_]+\.reg(\.lock)?$")
EMPTY_ALLOWED = set()
RECORD = 42
NO_REMINDER = b"0 0000-00-00 00:00:00 0000-00-00 00:00:00\n"


class Runner:
    def __init__(self, args):
        self.session = os.path.abspath(args.session)
        self.shim = os.path.abspath(args.shim)
        base = args.workdir or ("/dev/shm" if os.access("/dev/shm", os.W_OK) else None)
        self.top = tempfile.mkdtemp(prefix="padwick-kill-", dir=base)
        self.keep = args.keep
        self.said = []
        self.random_progress = []

    def new_run(self, name):
        run = os.path.join(self.top, name)
        shutil.rmtree(run, ignore_errors=True)
        os.makedirs(os.path.join(run, "home"))
        os.makedirs(os.path.join(run, "runtime"), mode=0o700)
        return run

    def env(self, run, **extra):
        env = dict(os.environ)
        env.pop("XDG_DOCUMENTS_DIR", None)
        env.pop("KILL_AT", None)
        home = os.path.join(run, "home")
        env.update(
            HOME=home,
            XDG_CONFIG_HOME=os.path.join(home, ".config"),
            XDG_RUNTIME_DIR=os.path.join(run, "runtime"),
            QT_QPA_PLATFORM="offscreen",
            QT_SCALE_FACTOR="1",
            LD_PRELOAD=self.shim,
            KILL_WATCH=os.path.join(run, DATA) + ":" + os.path.join(run, SETTINGS),
        )
        env.update({k: str(v) for k, v in extra.items()})
        return env

    def start_session(self, run, snapshots=None, **extra):
        command = [self.session, "session", os.path.join(run, "progress")]
        if snapshots:
            command.append(snapshots)
        return subprocess.Popen(command, env=self.env(run, **extra),
                                stdout=subprocess.DEVNULL,
                                stderr=open(os.path.join(run, "session.log"), "wb"))

    def reference(self):
        """Two runs without a kill: the expected states, and the count of
        calls, which must not change between runs."""
        counts = []
        for n in range(2):
            run = self.new_run("reference%d" % n)
            snapshots = os.path.join(run, "snapshots")
            started = time.monotonic()
            process = self.start_session(run, snapshots, KILL_LOG=os.path.join(run, "calls"))
            progress = os.path.join(run, "progress")
            while process.poll() is None and not (
                    os.path.exists(progress) and os.path.getsize(progress) > 0):
                time.sleep(0.002)
            self.opening = time.monotonic() - started
            status = process.wait()
            self.duration = time.monotonic() - started
            if status != 0:
                sys.exit("the session without a kill failed (%d):\n%s"
                         % (status, read_text(os.path.join(run, "session.log"))))
            with open(os.path.join(run, "calls")) as calls:
                self.call_lines = calls.read().splitlines()
            counts.append(len(self.call_lines))
            self.commands = len(read_progress(run))
            self.snapshots = load_snapshots(snapshots)
            problems = check_folders(run)
            if problems:
                sys.exit("the session without a kill left: " + "; ".join(problems))
        if counts[0] != counts[1]:
            sys.exit("the session is not deterministic: %d and %d calls" % tuple(counts))
        self.calls = counts[0]

    def kill_at_step(self, step):
        run = self.new_run("step%d" % step)
        # Each step's kill is a power cut as well: what was not flushed is lost.
        process = self.start_session(run, KILL_AT=step, KILL_POWER=1)
        status = process.wait()
        if status != -signal.SIGKILL:
            return self.verdict(run, "step %d: the session was not killed (status %d)" % (step, status))
        # Every other kill is followed by a copy of the folder, as a restore
        # from a backup or a synchroniser makes it: every file a new one.
        copied = (step // 2) % 2 == 1 and os.path.isdir(os.path.join(run, DATA))
        if copied:
            copy_folder(os.path.join(run, DATA))
        return self.verdict(run, self.check(run, "step %d (%s)%s" % (
            step, self.describe(step), ", started in a copy" if copied else "")))

    def kill_at_random(self, number, delay):
        run = self.new_run("random%d" % number)
        process = self.start_session(run)
        # Most moments are counted from the end of the opening, which takes
        # most of a run's time; a negative delay counts from the start.
        if delay >= 0:
            progress = os.path.join(run, "progress")
            while process.poll() is None and not (
                    os.path.exists(progress) and os.path.getsize(progress) > 0):
                time.sleep(0.002)
        try:
            process.wait(timeout=abs(delay))
            killed = False
        except subprocess.TimeoutExpired:
            process.send_signal(signal.SIGKILL)
            process.wait()
            killed = True
        what = "random kill %d %.3f s after the %s" % (
            number, abs(delay), "opening" if delay >= 0 else "start")
        if killed:
            done = read_progress(run)
            self.random_progress.append(done[-1] if done else -1)
        if not killed and process.returncode != 0:
            return self.verdict(run, "%s: the session failed (%d)" % (what, process.returncode)), False
        return self.verdict(run, self.check(run, what)), killed

    def describe(self, step):
        call = (step + 1) // 2
        where = "before" if step % 2 else "after"
        line = self.call_lines[call - 1].split(" ", 2)
        return "%s %s %s" % (where, line[1], os.path.basename(line[2]) if len(line) > 2 else "")

    def check(self, run, what):
        done = read_progress(run)
        last = done[-1] if done else -1
        locks = os.path.join(run, "locks")
        result = subprocess.run([self.session, "check"], env=self.env(run, KILL_LOCKS=locks),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        problems = []
        said = [line[6:] for line in result.stdout.decode(errors="replace").splitlines()
                if line.startswith("said: ")]
        if said:
            self.said.append("%s: %s" % (what, " / ".join(said)))
        if result.returncode != 0:
            problems.append("the start failed (%d): %s" % (result.returncode,
                            (result.stdout + result.stderr).decode(errors="replace").strip()))
        if os.path.exists(locks) and os.path.getsize(locks) > 0:
            problems.append("a lock was held at the start: " + read_text(locks).strip())
        problems += check_folders(run)
        problems += self.compare(run, last)
        if problems:
            return "%s, after command %d: %s" % (what, last, "; ".join(problems))
        return None

    def compare(self, run, last):
        found = read_notes(os.path.join(run, DATA))
        if isinstance(found, str):
            return [found]
        earlier = self.snapshots[max(last, 0)]
        later = self.snapshots.get(last + 1)
        for candidate in (earlier, later):
            if candidate is None or len(candidate["ids"]) != len(found["records"]):
                continue
            if candidate["records"] != found["records"]:
                continue
            if all(page in pages_of(note, earlier, later)
                   for note, page in zip(candidate["ids"], found["pages"])):
                return []
        return ["the notes are neither those after command %d nor after command %d: %s"
                % (last, last + 1, summary(found))]

    def verdict(self, run, problem):
        if problem is None and not self.keep:
            shutil.rmtree(run, ignore_errors=True)
        elif problem is not None:
            problem += " (files kept in %s)" % run
        return problem

    def close(self, failed):
        if not failed and not self.keep:
            shutil.rmtree(self.top, ignore_errors=True)


def copy_folder(folder):
    """Replaces `folder` by a copy of it: new files, new times."""
    copy = folder + ".copy"
    shutil.copytree(folder, copy, copy_function=shutil.copyfile)
    shutil.rmtree(folder)
    os.rename(copy, folder)


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode(errors="replace")


def read_progress(run):
    try:
        with open(os.path.join(run, "progress")) as f:
            return [int(line) for line in f.read().split()]
    except FileNotFoundError:
        return []


def page_hash(path):
    try:
        with open(path, "rb") as f:
            return hashlib.sha1(f.read()).hexdigest()[:12]
    except FileNotFoundError:
        return None


def read_notes(folder):
    """The records and the page of each note, as the index lists them."""
    path = os.path.join(folder, INDEX)
    if not os.path.exists(path):
        # Nothing written yet: the program shows one blank note.
        return {"records": [NO_REMINDER], "pages": [None]} if not any(
            PAGE.match(n) for n in os.listdir(folder)) else "page files without an index"
    with open(path, "rb") as f:
        data = f.read()
    count = int.from_bytes(data[:4], "little")
    if len(data) != 5 + RECORD * count:
        return "the index holds %d bytes for %d notes" % (len(data), count)
    records = [data[5 + RECORD * i:5 + RECORD * (i + 1)] for i in range(count)]
    pages = [page_hash(os.path.join(folder, "notefile%d.dat" % i)) for i in range(count)]
    return {"records": records, "pages": pages}


def load_snapshots(folder):
    snapshots = {}
    for name in os.listdir(folder):
        notes = read_notes(os.path.join(folder, name))
        assert not isinstance(notes, str), (name, notes)
        with open(os.path.join(folder, name, "ids")) as f:
            notes["ids"] = [int(n) for n in f.read().split()]
        # A fresh folder gets its index with the first change; until then
        # the note on show is a blank one without a reminder.
        if not os.path.exists(os.path.join(folder, name, INDEX)):
            notes["records"] = [NO_REMINDER] * len(notes["ids"])
            notes["pages"] = [None] * len(notes["ids"])
        assert len(notes["ids"]) == len(notes["records"]), (name, notes)
        snapshots[int(name)] = notes
    return snapshots


def pages_of(note, earlier, later):
    """The pages a note may show: as saved before the command or during it;
    a note the command made may not have been written yet."""
    pages = {s["pages"][s["ids"].index(note)] for s in (earlier, later)
             if s is not None and note in s["ids"]}
    if note not in earlier["ids"]:
        pages.add(None)
    return pages


def summary(notes):
    return ", ".join("%s %s" % (r[:20].decode(errors="replace").strip(), p)
                     for r, p in zip(notes["records"], notes["pages"])) or "no notes"


def check_folders(run):
    """No temporary, no stray file, no truncated or empty file."""
    problems = []
    data = os.path.join(run, DATA)
    for folder, allowed in ((data, DATA_NAMES), (os.path.join(run, SETTINGS), SETTINGS_NAMES)):
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            path = os.path.join(folder, name)
            if not allowed.match(name):
                problems.append("%s left in %s" % (name, os.path.basename(folder)))
                continue
            size = os.path.getsize(path)
            if size == 0 and name not in EMPTY_ALLOWED and not name.endswith(".lock"):
                problems.append("%s is empty" % name)
            elif PAGE.match(name):
                with open(path, "rb") as f:
                    header = f.read(14)
                height = int.from_bytes(header[6:10], "little")
                width = int.from_bytes(header[10:14], "little")
                if header[:6] != b"b1.00\0" or size != 14 + width * height * 3:
                    problems.append("%s is torn (%d bytes)" % (name, size))
            elif name.endswith(".reg"):
                text = read_text(path)
                if not text.endswith("\n") or "recentpg" not in text and "currtool" not in text:
                    problems.append("%s is torn" % name)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--session", required=True, help="the kill_session program")
    parser.add_argument("--shim", required=True, help="the kill_shim library")
    parser.add_argument("--steps", choices=("all", "before", "after", "none"), default="all")
    parser.add_argument("--repeat", type=int, default=1, help="rounds of the step-by-step set")
    parser.add_argument("--random", type=int, default=0, help="kills at seeded random moments")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--workdir")
    parser.add_argument("--keep", action="store_true", help="keep every run's files")
    args = parser.parse_args()

    runner = Runner(args)
    runner.reference()
    steps = range(1, 2 * runner.calls + 1)
    if args.steps == "before":
        steps = [s for s in steps if s % 2]
    elif args.steps == "after":
        steps = [s for s in steps if not s % 2]
    elif args.steps == "none":
        steps = []
    print("session: %d commands, %d file-system calls, %d steps, %.2f s without a kill"
          % (runner.commands, runner.calls, 2 * runner.calls, runner.duration), flush=True)

    failures = []
    kills = 0
    finished = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for _ in range(args.repeat):
            for problem in pool.map(runner.kill_at_step, steps):
                kills += 1
                if problem:
                    failures.append(problem)
                    print("FAIL:", problem, flush=True)
        # Until as many runs were killed as asked: a run may end before its
        # moment comes.
        rng = random.Random(args.seed)
        random_kills = 0
        number = 0
        while random_kills < args.random and number < 3 * args.random:
            batch = range(number, number + args.random - random_kills)
            number += len(batch)
            delays = [-rng.uniform(0, runner.opening) if rng.random() < 0.2
                      else rng.uniform(0, runner.duration - runner.opening) for _ in batch]
            for problem, killed in pool.map(runner.kill_at_random, batch, delays):
                kills += killed
                random_kills += killed
                finished += not killed
                if problem:
                    failures.append(problem)
                    print("FAIL:", problem, flush=True)

    print("kills: %d (%d step by step over %d steps, %d at random moments; %d random runs "
          "ended before their moment), failures: %d"
          % (kills, len(steps) * args.repeat, 2 * runner.calls, kills - len(steps) * args.repeat,
             finished, len(failures)))
    if runner.random_progress:
        spread = {}
        for last in runner.random_progress:
            spread[last] = spread.get(last, 0) + 1
        print("random kills by the last completed command (-1: none yet): "
              + ", ".join("%d: %d" % item for item in sorted(spread.items())))
    if runner.said:
        print("%d starts said what they repaired, e.g. %s" % (len(runner.said), runner.said[0]))
    short = random_kills < args.random
    if short:
        # The moments are drawn within the session's length as timed at the
        # start; a machine much busier then than later leaves most of them
        # after the session's end. Fewer kills than asked is not a pass.
        print("FAIL: %d of the %d random kills asked for came (the session took %.2f s "
              "when timed); run again on a quieter machine" % (random_kills, args.random,
                                                               runner.duration), flush=True)
    runner.close(bool(failures) or short)
    return 1 if failures or short else 0


if __name__ == "__main__":
    sys.exit(main())
