"""Turns the benchmarks' files in one folder into the Markdown table that
scripts/bench prints: for every measure taken many times (a turn, a start)
the median, the 95th percentile and the maximum of the quiz and of its
baseline, the ratio of the medians, and the goal with the figure it is
judged on. A goal is judged on a median or a 95th percentile, which move
little from run to run, never on the single slowest sample."""
import json
import os
import statistics
import sys

folder = sys.argv[1]


def path(name):
    return os.path.join(folder, name)


def load(name):
    return json.load(open(path(name))) if os.path.exists(path(name)) else None


def lines(name):
    return [float(x) for x in open(path(name)).read().split()] if os.path.exists(path(name)) else []


def text(name):
    return open(path(name)).read().strip() if os.path.exists(path(name)) else None


def percentile(values, fraction):
    """Linear between the closest ranks, as numpy's default: of 120 turns the
    95th percentile lies between the 114th and 115th fastest."""
    ordered = sorted(values)
    at = fraction * (len(ordered) - 1)
    low = int(at)
    high = min(low + 1, len(ordered) - 1)
    return ordered[low] + (ordered[high] - ordered[low]) * (at - low)


class Figures:
    """One side of a row: the samples' median, 95th percentile and maximum, or
    a single value (a size, a Google Benchmark median) with no spread."""

    def __init__(self, samples=None, value=None):
        self.median = self.p95 = self.max = None
        if samples:
            self.median = statistics.median(samples)
            self.p95 = percentile(samples, 0.95)
            self.max = max(samples)
        elif value is not None:
            self.median = value


NONE = Figures()


def fmt(value, unit):
    if value is None:
        return "—"
    if unit == "ns":
        return f"{value:.0f} ns"
    if unit == "ms":  # milliseconds, below one shown in microseconds
        if value == 0:
            return "0 ms"
        if value < 1:
            return f"{value * 1e3:.0f} µs"
        return f"{value:.2f} ms" if value < 10 else f"{value:.1f} ms"
    if unit == "KiB":
        return f"{value:.0f} KiB"
    return f"{value:g}"


rows = []


def row(measure, quiz, baseline=NONE, unit="ms", goal="", judged="", check=None, ratio=True):
    """`check(quiz, baseline, ratio)` says whether the goal is met, from the
    figure named in `judged`; `ratio` False for counts."""
    ratio = quiz.median / baseline.median \
        if ratio and quiz.median is not None and baseline.median else None
    met = ""
    if check is not None and quiz.median is not None:
        met = "yes" if check(quiz, baseline, ratio) else "**no**"
    cells = [measure]
    for side in (quiz, baseline):
        cells += [fmt(side.median, unit), fmt(side.p95, unit), fmt(side.max, unit)]
    cells += [f"{ratio:.2f}" if ratio is not None else "—", goal, judged, met]
    rows.append(cells)


def skipped(measure, reason, goal=""):
    rows.append([measure, reason] + ["—"] * 6 + [goal, "", ""])


RATIO = "ratio of medians"


def ratio_at_most(limit):
    return lambda q, b, r: r is not None and r <= limit


def quiz_p95_at_most(limit):
    return lambda q, b, r: q.p95 is not None and q.p95 <= limit


def gbench(data, run, field="items_per_second"):
    """A Google Benchmark median (of its repetitions), or with one repetition
    (no aggregates) its one figure."""
    ours = [b for b in (data["benchmarks"] if data else []) if b.get("run_name", "").startswith(run)]
    for b in ours:
        if b.get("aggregate_name") == "median":
            return b.get(field)
    return ours[0].get(field) if len(ours) == 1 else None


def per_item_ns(data, run):
    ips = gbench(data, run)
    return Figures(value=1e9 / ips if ips else None)


row("Advance + ShowPage per page, recording view",
    per_item_ns(load("logic.json"), "AdvanceAndShowPage"), unit="ns")
memory = load("memory.json")
row("Page turn, in-memory window system: recreate / in place",
    per_item_ns(memory, "MemoryPageTurn/recreate"), per_item_ns(memory, "MemoryPageTurn/in_place"),
    "ns")

# Qt page turns, every single turn (qt_turn_bench --turns_out).
for platform, name in (("offscreen", "qt_offscreen_turns.json"), ("Xvfb", "qt_xvfb_turns.json")):
    turns = load(name)
    if turns is None:
        continue
    recreate = Figures(turns.get("QtPageTurn/recreate"))
    row(f"Page turn to first frame, Qt {platform}: recreate / in place", recreate,
        Figures(turns.get("QtPageTurn/in_place")))
    xvfb = platform == "Xvfb"
    row(f"Page turn to first frame, Qt {platform}: quiz / bare Qt recreate", recreate,
        Figures(turns.get("QtPageTurn/bare_qt")), goal="≤ 1.2" if xvfb else "",
        judged=RATIO if xvfb else "", check=ratio_at_most(1.2) if xvfb else None)
    if xvfb:
        row("Page turn to first frame, Qt Xvfb: quiz within one 60 Hz frame", recreate,
            goal="≤ 16.7 ms", judged="quiz p95", check=quiz_p95_at_most(16.7))

def left_row(platform, quiz_file, bare_file):
    """Like for like: neither start may leave a process behind (a session
    bus autolaunched, say), which would also cost its start more."""
    quiz, bare = lines(quiz_file), lines(bare_file)
    if os.path.exists(path(quiz_file)):
        row(f"Processes left running by the start, {platform}, all {len(quiz)} starts: quiz / "
            "bare Qt window", Figures(value=sum(quiz)), Figures(value=sum(bare)), unit="",
            goal="0 for both", judged="every start",
            check=lambda q, b, r: q.median == 0 and b.median == 0, ratio=False)


# Start-up on a bare Xvfb, the two programs interleaved.
start_quiz, start_bare = lines("startup_quiz"), lines("startup_bare")
if start_quiz and start_bare:
    row("Start-up to first frame, Xvfb: quiz / bare Qt window", Figures(start_quiz),
        Figures(start_bare), goal="≤ 1.1", judged=RATIO, check=ratio_at_most(1.1))
    left_row("Xvfb", "left_quiz", "left_bare")
rss_quiz, rss_bare = lines("rss_quiz"), lines("rss_bare")
if rss_quiz and rss_bare:
    row("Peak RSS to first frame, Xvfb: quiz / bare Qt window", Figures(rss_quiz),
        Figures(rss_bare), "KiB", "≤ 1.1", RATIO, ratio_at_most(1.1))

# The Qt program's page turns under openbox (bench/x11_desktop_bench.py).
desktop_rows = ("Page turn under openbox, Qt: press → new window's first frame",
                "Page turn under openbox, Qt: time without a quiz window")
if text("desktop_skipped"):
    for measure in desktop_rows:
        skipped(measure, text("desktop_skipped"))
elif lines("desktop_turn_ms"):
    row(desktop_rows[0], Figures(lines("desktop_turn_ms")))
    # Not a speed: any moment without a window is the fault, on any turn.
    row(desktop_rows[1], Figures(lines("desktop_gap_ms")), goal="0", judged="every turn",
        check=lambda q, b, r: q.max == 0)

exe = lines("exe_size")
if exe:
    row("quiz.exe size", Figures(value=exe[0] / 1024), unit="KiB", goal="≤ 256 KiB",
        judged="size", check=lambda q, b, r: q.median <= 256)
# quiz.exe under Wine on openbox (bench/win32/wine-bench.sh), or why there
# are no figures.
wine_rows = (("Start-up to first frame, Wine on openbox: quiz.exe / bare Win32 window", "startup"),
             ("Page turn to first frame, Wine on openbox: quiz.exe / bare Win32 recreate", "turn"))
if text("wine_skipped"):
    for measure, _ in wine_rows:
        skipped(measure, text("wine_skipped"), "≤ 1.05")
else:
    for measure, kind in wine_rows:
        quiz, bare = lines(f"wine_{kind}_quiz"), lines(f"wine_{kind}_bare")
        if quiz and bare:
            row(measure, Figures(quiz), Figures(bare), goal="≤ 1.05", judged=RATIO,
                check=ratio_at_most(1.05))

# quiz.exe on a desktop (openbox, Wine managed): its turn as the user sees it.
desktop = [line.split() for line in open(path("wine_desktop_turns"))] \
    if os.path.exists(path("wine_desktop_turns")) else []
if desktop:
    row("Page turn on openbox, Wine managed: press → new window's first frame (quiz.exe)",
        Figures([float(d[0]) for d in desktop]))
    gaps = [float(d[1]) for d in desktop]
    row(f"Page turn on openbox, Wine managed: time without a quiz window, all {len(gaps)} turns "
        "(quiz.exe)", Figures(value=sum(gaps)), goal="0 ms", judged="every turn (sum)",
        check=lambda q, b, r: q.median == 0)

# The web page in headless Chromium against a static page of its first page
# (bench/web/web_bench.py), or why there are no figures.
web_rows = ("Web page size, gzipped: quiz / static page",
            "Navigation to the first page visible, Chromium: quiz / static page",
            "Page turn to first frame, Chromium: quiz",
            "Page turn to the new window in the DOM, Chromium: quiz",
            "Page turn's work to first frame, Chromium: quiz")
if text("web_skipped"):
    for measure in web_rows:
        skipped(measure, text("web_skipped"))
else:
    size = lines("web_size")
    if size:
        row(web_rows[0], Figures(value=size[0] / 1024), Figures(value=size[1] / 1024), "KiB",
            "≤ 24 KiB", "quiz size", lambda q, b, r: q.median <= 24)
    nav_quiz, nav_static = lines("web_nav_quiz"), lines("web_nav_static")
    if nav_quiz and nav_static:
        row(web_rows[1], Figures(nav_quiz), Figures(nav_static), goal="≤ 1.05", judged=RATIO,
            check=ratio_at_most(1.05))
    if lines("web_turn"):
        row(web_rows[2], Figures(lines("web_turn")))
    if lines("web_turn_dom"):
        row(web_rows[3], Figures(lines("web_turn_dom")))
    if lines("web_turn_work"):
        # Whether the turn fits in one frame: the wait for the display's next
        # frame is the browser's pacing, not the page's work.
        row(web_rows[4], Figures(lines("web_turn_work")), goal="≤ 16.7 ms", judged="quiz p95",
            check=quiz_p95_at_most(16.7))

# Start-up on a headless Wayland compositor, or why there is no figure.
wayland_measure = "Start-up to first frame, Wayland (weston headless): quiz / bare Qt window"
if text("wayland_skipped"):
    skipped(wayland_measure, text("wayland_skipped"), "≤ 1.1")
else:
    quiz, bare = lines("wayland_startup_quiz"), lines("wayland_startup_bare")
    if quiz and bare:
        row(wayland_measure, Figures(quiz), Figures(bare), goal="≤ 1.1", judged=RATIO,
            check=ratio_at_most(1.1))
        left_row("Wayland", "wayland_left_quiz", "wayland_left_bare")

print("| Measure | quiz median | quiz p95 | quiz max | baseline median | baseline p95 "
      "| baseline max | ratio | goal | judged on | met |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---|---|---|")
for cells in rows:
    print("| " + " | ".join(cells) + " |")
