# SPDX-License-Identifier: GPL-3.0-or-later
"""Lays out the start-up benchmark's results as ROW lines.

Each input line: subject round name=value ... (from bench_firstpaint). A
comparison pairs the two subjects' values round by round, so that a busy
moment of the machine weighs on both alike; a row gives the median of the
rounds and, in brackets, their middle half (25th to 75th percentile). The
verdict is "met" when that whole spread meets the aim, "MISSED" when none of
it does, and "on the line" when the spread crosses the aim.
"""
import statistics
import sys

SCREEN_MB = 1920 * 1080 * 4 / 1048576

LABELS = {
    "empty": "Padwick, empty folder",
    "full": "Padwick, 100 full-screen notes",
    "many": "Padwick, 10,000 notes",
    "chimer": "Chimer, due note after its 1 s settle pause",
    "bare": "bare Qt window + same bar",
    "floor": "bare window + bar + page image (floor)",
    "xournal": "Xournal++ 800x600 (default)",
    "xournal-big": "Xournal++ 1920x1080",
    "pen": "Padwick",
    "pen-floor": "floor",
    "pen-xournal": "Xournal++ 1920x1080",
}


def read(path):
    rounds = {}
    for line in open(path):
        fields = line.split()
        if len(fields) < 3:
            continue
        values = {}
        for pair in fields[2:]:
            key, _, value = pair.partition("=")
            values[key] = float(value)
        rounds.setdefault(fields[0], {})[int(fields[1])] = values
    return rounds


def quartiles(values):
    values = sorted(values)
    if len(values) == 1:
        return values[0], values[0], values[0]
    q = statistics.quantiles(values, n=4, method="inclusive")
    return q[0], statistics.median(values), q[2]


def value(values, key):
    if key == "cpu_total_ms":
        return values.get("cpu_ms", 0) + values.get("xcpu_ms", 0)
    if key.endswith("_mb"):
        kb = values.get(key[:-3] + "_kb", 0)
        return kb / 1024 if kb > 0 else None
    v = values.get(key)
    if v is None or v < 0 or (key in ("turn_ms", "lift_ms", "move_p50_ms", "move_p90_ms") and v == 0):
        return None
    return v


def unit(key):
    return "MB" if key.endswith("_mb") else "ms"


def fmt(x, key):
    return ("%.1f MB" if unit(key) == "MB" else ("%.1f ms" if x < 20 else "%.0f ms")) % x


class Table:
    def __init__(self, rounds):
        self.rounds = rounds

    def series(self, subject, key):
        return {r: value(v, key) for r, v in self.rounds.get(subject, {}).items()
                if value(v, key) is not None}

    def alone(self, title, subject, key):
        s = self.series(subject, key)
        if not s:
            return
        lo, mid, hi = quartiles(list(s.values()))
        print("ROW\t%s (%s..%s, %d rounds)\t%s\t-\t-\t-\t-\t-" % (
            title, fmt(lo, key), fmt(hi, key), len(s), fmt(mid, key)))

    def compare(self, title, subject, key, base_subject, base_key=None, ratio=None, plus=None,
                below=None, label=None):
        """A row of subject's key against base_subject's: `ratio` an aim on
        subject / base, `plus` an aim on subject - base (in its unit), `below`
        an aim on the subject's own value."""
        base_key = base_key or key
        s = self.series(subject, key)
        b = self.series(base_subject, base_key)
        common = sorted(set(s) & set(b))
        if not common:
            return
        own = [s[r] for r in common]
        base = [b[r] for r in common]
        _, own_mid, _ = quartiles(own)
        _, base_mid, _ = quartiles(base)
        if plus is not None:
            lo, mid, hi = quartiles([s[r] - b[r] for r in common])
            shown = "%+.1f [%+.1f..%+.1f] %s" % (mid, lo, hi, unit(key))
            aim = "<= base + %g %s" % (plus, unit(key))
            verdict = "met" if hi <= plus else ("MISSED" if lo > plus else "on the line")
        else:
            lo, mid, hi = quartiles([s[r] / b[r] for r in common if b[r] > 0])
            shown = "%.2f [%.2f..%.2f]" % (mid, lo, hi)
            if ratio is not None:
                aim = "<= %gx" % ratio
                verdict = "met" if hi <= ratio else ("MISSED" if lo > ratio else "on the line")
            else:
                aim, verdict = "-", "-"
        if below is not None:
            olo, _, ohi = quartiles(own)
            aim = (aim + ", " if aim != "-" else "") + "< %g %s" % (below, unit(key))
            own_verdict = "met" if ohi < below else ("MISSED" if olo >= below else "on the line")
            if verdict == "-":
                verdict = own_verdict
            elif own_verdict != verdict:
                verdict = "MISSED" if "MISSED" in (verdict, own_verdict) else "on the line"
        print("ROW\t%s: %s (%d rounds)\t%s\t%s\t%s\t%s\t%s\t%s" % (
            title, label or LABELS[subject], len(common), fmt(own_mid, key), LABELS[base_subject],
            fmt(base_mid, key), shown, aim, verdict))


def main():
    t = Table(read(sys.argv[1]))
    for subject in ("bare", "floor", "xournal", "xournal-big"):
        t.alone("start-up to first paint: " + LABELS[subject], subject, "first_ms")
        t.alone("processor to first paint, program + X server: " + LABELS[subject], subject,
                "cpu_total_ms")
        t.alone("resident at first paint: " + LABELS[subject], subject, "rss_mb")
    for subject in ("empty", "full"):
        t.compare("start-up to first paint", subject, "first_ms", "floor", plus=15)
        t.compare("start-up to first paint", subject, "first_ms", "xournal-big", ratio=0.33)
        t.compare("start-up to first paint", subject, "first_ms", "xournal")
        t.compare("processor to first paint, program", subject, "cpu_ms", "floor", plus=15)
        t.compare("processor to first paint, X server", subject, "xcpu_ms", "floor")
        t.compare("processor to first paint, program + X server", subject, "cpu_total_ms",
                  "floor", plus=15)
        t.compare("processor to first paint, program + X server", subject, "cpu_total_ms",
                  "xournal-big", ratio=0.33)
    # A large folder, for what grows with the notes (no aim of its own).
    t.compare("start-up to first paint", "many", "first_ms", "floor")
    t.compare("processor to first paint, program", "many", "cpu_ms", "floor")
    t.compare("resident at first paint", "many", "rss_mb", "floor")
    t.compare("resident at first paint", "empty", "rss_mb", "bare", plus=2 * SCREEN_MB)
    t.compare("resident at first paint", "full", "rss_mb", "xournal-big", ratio=0.85)
    t.compare("resident at first paint", "full", "rss_mb", "xournal")
    t.compare("resident after 20 page turns", "full", "rss_after_mb", "xournal-big", "rss_mb",
              ratio=0.85, label="Padwick, 100 notes, against Xournal++ at first paint")
    t.compare("start-up to first paint", "chimer", "first_ms", "floor", plus=15)
    t.compare("resident at first paint", "chimer", "rss_mb", "bare", plus=2 * SCREEN_MB)
    t.compare("page turn, Right key to page repainted (X server)", "full", "turn_ms", "floor",
              label="Padwick, 100 notes, against the floor's whole repaint")
    for key, what in (("move_p50_ms", "pen move to repaint (X server), median of 30"),
                      ("move_p90_ms", "pen move to repaint (X server), 90th percentile of 30")):
        t.compare(what, "pen", key, "pen-floor")
        t.compare(what, "pen", key, "pen-xournal")
    t.compare("pen lift to repaint (X server)", "pen", "lift_ms", "pen-xournal", ratio=1.0,
              below=16)
    t.alone("pen lift to repaint (X server): floor", "pen-floor", "lift_ms")


main()
