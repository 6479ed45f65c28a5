"""Turns the benchmarks' JSON files in one folder into the Markdown table that
scripts/bench prints: medians, ratios, and the goals they are held against."""
import json
import os
import statistics
import sys

folder = sys.argv[1]


def load(name):
    path = os.path.join(folder, name)
    return json.load(open(path)) if os.path.exists(path) else None


def aggregate(data, run, kind, field):
    """The `kind` aggregate (median, max) of `field` for one benchmark."""
    for b in data["benchmarks"] if data else []:
        if b.get("run_name", "").startswith(run) and b.get("aggregate_name") == kind:
            return b[field]
    return None


def per_item_ns(data, run):
    ips = aggregate(data, run, "median", "items_per_second")
    return 1e9 / ips if ips else None


def turn_us(data, run):
    return aggregate(data, run, "median", "real_time")  # microseconds per turn


def lines(name):
    path = os.path.join(folder, name)
    return [float(x) for x in open(path).read().split()] if os.path.exists(path) else []


rows = []


def fmt(value, unit):
    if value is None:
        return "—"
    if unit == "ns":
        return f"{value:.0f} ns"
    if unit == "us":
        return f"{value:.0f} µs" if value < 1000 else f"{value / 1000:.2f} ms"
    if unit == "ms":
        return f"{value:.1f} ms"
    if unit == "KiB":
        return f"{value:.0f} KiB"
    return f"{value}"


def row(measure, quiz, baseline, unit, goal="", check=None):
    ratio = quiz / baseline if quiz is not None and baseline else None
    met = ""
    if check is not None and quiz is not None:
        met = "yes" if check(quiz, ratio) else "**no**"
    rows.append((measure, fmt(quiz, unit), fmt(baseline, unit),
                 f"{ratio:.2f}" if ratio is not None else "—", goal, met))


logic = load("logic.json")
row("Advance + ShowPage per page, recording view", per_item_ns(logic, "AdvanceAndShowPage"),
    None, "ns")

memory = load("memory.json")
row("Page turn, in-memory window system: recreate / in place",
    per_item_ns(memory, "MemoryPageTurn/recreate"), per_item_ns(memory, "MemoryPageTurn/in_place"),
    "ns")

for platform, name in (("offscreen", "qt_offscreen.json"), ("Xvfb", "qt_xvfb.json")):
    data = load(name)
    if data is None:
        continue
    recreate = turn_us(data, "QtPageTurn/recreate")
    row(f"Page turn to first frame, Qt {platform}: recreate / in place", recreate,
        turn_us(data, "QtPageTurn/in_place"), "us")
    xvfb = platform == "Xvfb"
    row(f"Page turn to first frame, Qt {platform}: quiz / bare Qt recreate", recreate,
        turn_us(data, "QtPageTurn/bare_qt"), "us",
        "≤ 1.2" if xvfb else "", (lambda q, r: r <= 1.2) if xvfb else None)
    slowest = aggregate(data, "QtPageTurn/recreate", "max", "slowest_ms")
    row(f"Page turn to first frame, Qt {platform}: slowest quiz / slowest bare Qt", slowest,
        aggregate(data, "QtPageTurn/bare_qt", "max", "slowest_ms"), "ms",
        "≤ 16.7 ms" if xvfb else "", (lambda q, r: q <= 16.7) if xvfb else None)

startup = load("startup.json")
if startup:
    quiz, bare = (r["median"] * 1e3 for r in startup["results"])
    row("Start-up to first frame, Xvfb: quiz / bare Qt window", quiz, bare, "ms", "≤ 1.1",
        lambda q, r: r <= 1.1)
rss_quiz, rss_bare = lines("rss_quiz"), lines("rss_bare")
if rss_quiz and rss_bare:
    row("Peak RSS to first frame, Xvfb: quiz / bare Qt window", statistics.median(rss_quiz),
        statistics.median(rss_bare), "KiB", "≤ 1.1", lambda q, r: r <= 1.1)

# The Qt program's page turns under openbox (bench/x11_desktop_bench.py).
desktop_rows = ("Page turn under openbox, Qt: press → new window's first frame (median)",
                "Page turn under openbox, Qt: time without a quiz window (slowest turn)")
desktop_skipped = os.path.join(folder, "desktop_skipped")
if os.path.exists(desktop_skipped):
    for measure in desktop_rows:
        rows.append((measure, open(desktop_skipped).read().strip(), "—", "—", "", ""))
elif lines("desktop_turn_ms"):
    row(desktop_rows[0], statistics.median(lines("desktop_turn_ms")), None, "ms")
    row(desktop_rows[1], max(lines("desktop_gap_ms")), None, "ms", "0", lambda q, r: q == 0)

exe = lines("exe_size")
if exe:
    row("quiz.exe size", exe[0] / 1024, None, "KiB", "≤ 256 KiB", lambda q, r: q <= 256)
# quiz.exe under Wine, or why there are no figures.
wine_rows = (
    ("Start-up to first frame, Wine on Xvfb: quiz.exe / bare Win32 window", "startup", statistics.median),
    ("Page turn to first frame, Wine on Xvfb: quiz.exe / bare Win32 recreate", "turn", statistics.median),
    ("Page turn to first frame, Wine on Xvfb: slowest quiz.exe / slowest bare Win32", "turn", max),
)
skipped = os.path.join(folder, "wine_skipped")
if os.path.exists(skipped):
    reason = open(skipped).read().strip()
    for measure, _, _ in wine_rows:
        rows.append((measure, reason, "—", "—", "", ""))
else:
    for measure, kind, take in wine_rows:
        quiz, bare = lines(f"wine_{kind}_quiz"), lines(f"wine_{kind}_bare")
        if quiz and bare:
            row(measure, take(quiz), take(bare), "ms")

# The web page in headless Chromium against a static page of its first page,
# or why there are no figures.
web_rows = ("Web page size, gzipped: quiz / static page",
            "Navigation to the first page visible, Chromium: quiz / static page",
            "Page turn to first frame, Chromium: quiz",
            "Page turn to first frame, Chromium: slowest quiz",
            "Page turn to the new window in the DOM, Chromium: quiz",
            "Page turn's work to first frame, Chromium: quiz",
            "Page turn's work to first frame, Chromium: slowest quiz")
web_skipped = os.path.join(folder, "web_skipped")
if os.path.exists(web_skipped):
    reason = open(web_skipped).read().strip()
    for measure in web_rows:
        rows.append((measure, reason, "—", "—", "", ""))
else:
    size = lines("web_size")
    if size:
        row(web_rows[0], size[0] / 1024, size[1] / 1024, "KiB", "≤ 24 KiB",
            lambda q, r: q <= 24)
    nav_quiz, nav_static = lines("web_nav_quiz"), lines("web_nav_static")
    if nav_quiz and nav_static:
        row(web_rows[1], statistics.median(nav_quiz), statistics.median(nav_static), "ms",
            "≤ 1.05", lambda q, r: r <= 1.05)
    turn, turn_dom, work = lines("web_turn"), lines("web_turn_dom"), lines("web_turn_work")
    if turn:
        row(web_rows[2], statistics.median(turn), None, "ms")
        row(web_rows[3], max(turn), None, "ms")
    if turn_dom:
        row(web_rows[4], statistics.median(turn_dom), None, "ms")
    if work:
        # Whether the turn fits in one frame: the wait for the display's next
        # frame is the browser's pacing, not the page's work.
        row(web_rows[5], statistics.median(work), None, "ms")
        row(web_rows[6], max(work), None, "ms", "≤ 16.7 ms", lambda q, r: q <= 16.7)

# Start-up on a headless Wayland compositor, or why there is no figure.
wayland_measure = "Start-up to first frame, Wayland (weston headless): quiz / bare Qt window"
wayland_skipped = os.path.join(folder, "wayland_skipped")
if os.path.exists(wayland_skipped):
    rows.append((wayland_measure, open(wayland_skipped).read().strip(), "—", "—", "≤ 1.1", ""))
else:
    quiz, bare = lines("wayland_startup_quiz"), lines("wayland_startup_bare")
    if quiz and bare:
        row(wayland_measure, statistics.median(quiz), statistics.median(bare), "ms", "≤ 1.1",
            lambda q, r: r <= 1.1)

# quiz.exe on a desktop (openbox, Wine managed): its turn as the user sees it,
# and the Wine ratios against their goal.
desktop = [line.split() for line in open(os.path.join(folder, "wine_desktop_turns"))] \
    if os.path.exists(os.path.join(folder, "wine_desktop_turns")) else []
if desktop:
    frames = [float(d[0]) for d in desktop]
    gaps = [float(d[1]) for d in desktop]
    row("Page turn on openbox, Wine managed: press → new window's first frame (quiz.exe)",
        statistics.median(frames), None, "ms")
    rows.append(("Page turn on openbox, Wine managed: time without a quiz window, all "
                 f"{len(gaps)} turns (quiz.exe)", f"{sum(gaps):.1f} ms", "—", "—", "0 ms",
                 "yes" if sum(gaps) == 0 else "**no**"))
if not os.path.exists(skipped):
    for measure, kind in (("Start-up", "startup"), ("Page turn", "turn")):
        quiz, bare = lines(f"wine_{kind}_quiz"), lines(f"wine_{kind}_bare")
        if quiz and bare:
            row(f"{measure}, Wine on openbox: quiz.exe / bare Win32, against the goal",
                statistics.median(quiz), statistics.median(bare), "ms", "≤ 1.05",
                lambda q, r: r <= 1.05)

print("| Measure | quiz | baseline | ratio | goal | met |")
print("|---|---:|---:|---:|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")
