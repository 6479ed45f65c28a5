#!/usr/bin/python3
"""The desktop table: for each desktop (window manager, or none; Wayland
compositors for the Qt program) and program (Qt `quiz`, `quiz.exe` under
Wine), the figures of its row of desktop tests, taken from the X server's
own events (quiztest.desktop): the longest and the median time
two quiz windows were mapped at once in a turn, the longest time from a
press to the new page's keyboard focus, whether the mouse and keyboard walks
scored exactly, the pages a double and a triple click turned, and whether
every page was named "Form1" (the window manager's visible name too).

  desktop_table.py run [--load] [--wm W,...] [--program qt|win32|wayland,...]
                   LINUX_BUILD WIN32_BUILD FIGURES
      runs the rows, appending to FIGURES (one JSON object a line); with
      --load, only each desktop's mouse walk, with stress-ng loading every
      core
  desktop_table.py print FIGURES...
      prints the Markdown table of what the files hold

Benchmarks, not tests: a row that fails still gives its figures."""

import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The rows are the tests' own scripts, which import the tests' shared modules.
os.environ["PYTHONPATH"] = os.pathsep.join(
    [str(ROOT / "tests/support/python")] + [p for p in [os.environ.get("PYTHONPATH")] if p])
sys.path.insert(0, str(ROOT / "tests/support/python"))
from quiztest import desktop  # noqa: E402

X11_WMS = ["openbox", "metacity", "mutter", "icewm", "kwin", "none"]
COMPOSITORS = ["weston", "sway"]


def log(text):
    print(text, file=sys.stderr, flush=True)


def run_rows(args):
    load = "--load" in args
    args = [a for a in args if a != "--load"]
    wms, programs = X11_WMS, ["qt", "win32", "wayland"]
    while args and args[0] in ("--wm", "--program"):
        values = args[1].split(",")
        if args[0] == "--wm":
            wms = values
        else:
            programs = values
        args = args[2:]
    if len(args) != 3:
        raise SystemExit(__doc__)
    linux, win32, figures = Path(args[0]).resolve(), Path(args[1]).resolve(), Path(args[2]).resolve()
    stress = None
    if load:
        if shutil.which("stress-ng") is None:
            log("skipped: stress-ng is not installed (scripts/packages/bench.txt)")
            return 0
        stress = subprocess.Popen(["stress-ng", "--cpu", str(os.cpu_count()), "--quiet"],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    tag = {"load": "stress-ng"} if load else {}
    try:
        for wm in wms:
            if "qt" in programs:
                run_row(figures, tag, "qt", wm, ["/usr/bin/python3", str(ROOT / "tests/qt/x11_desktop_test.py"),
                        "--wm", wm, str(linux / "bin/quiz"),
                        str(linux / "tests/support/x11/x11_watch"),
                        str(linux / "tests/support/x11/x11_drive")],
                        {"X11_DESKTOP_TEST_ONLY": "mouse"} if load else {})
            if "win32" in programs:
                host = win32 / "tests/win32/host"
                # The tests' own prefix, as they copy it (wine-prefix.sh): a
                # new one is still settling when the quiz starts.
                env = {"WINE_PREFIX_TEMPLATE": str(win32 / "tests/win32/wine-prefix")}
                if load:
                    env["DESKTOP_TABLE_ONLY"] = "mouse"
                run_row(figures, tag, "win32", wm, ["bash", str(ROOT / "tests/win32/wine-desktop-table.sh"),
                        str(host / "x11_watch"), str(host / "x11_drive"), wm,
                        str(win32 / "bin/quiz.exe"), str(win32 / "tests/win32/quiz_driver.exe")],
                        env)
        if "wayland" in programs and not load:
            for compositor in COMPOSITORS:
                status = subprocess.call(["/usr/bin/python3", str(ROOT / "tests/wayland/wayland_table_test.py"),
                                          "--compositor", compositor, str(linux / "bin/quiz")],
                                         stdout=sys.stderr)
                with open(figures, "a") as file:
                    file.write(json.dumps({"program": "qt", "wm": compositor, "wayland": True,
                                           "status": status}) + "\n")
    finally:
        if stress is not None:
            stress.terminate()
            stress.wait()
    return 0


def run_row(figures, tag, program, wm, command, env):
    log(f"--- {program} on {wm}{' (loaded)' if tag else ''}")
    row = figures.with_suffix(f".{program}.{wm}.part")
    row.unlink(missing_ok=True)
    begun = time.monotonic()
    status = subprocess.call(command, env=dict(os.environ, DESKTOP_TABLE_FIGURES=str(row), **env),
                             stdout=sys.stderr)
    seconds = time.monotonic() - begun
    runs = [json.loads(line) for line in row.read_text().splitlines()] if row.exists() else []
    row.unlink(missing_ok=True)
    with open(figures, "a") as file:
        file.write(json.dumps({"program": program, "wm": wm, "status": status, "runs": runs,
                               "seconds": round(seconds, 1), **tag})
                   + "\n")


def walk_exact(runs, program, loaded=False):
    """mouse/keyboard: yes (scored exactly, every page), no, or stuck (the
    walk ended before its result page: no figures); loaded: the mouse walk's
    alone."""
    names = ["mouse walk", "keyboard walk"] if program == "qt" else ["press", "keyboard"]
    names = names[:1] if loaded else names
    verdicts = []
    for name in names:
        chosen = [r for r in runs if r["run"].startswith(name)]
        verdicts.append("stuck" if not chosen or any(r.get("stuck") for r in chosen) else
                        "yes" if all(r["score_ok"] and r["pages"] == r["expected"]
                                     for r in chosen) else "no")
    return "/".join(verdicts)


def clicks_turned(row, clicks):
    """Pages one multiple click turned, as the runs show them."""
    runs = row["runs"]
    word = "double" if clicks == 2 else "triple"
    if row["program"] == "qt":
        chosen = [r for r in runs if r["run"].startswith(word)]
        turned = sorted({"stuck" if r.get("stuck") else
                         str(r.get("turned") or 1 + r["pages"] - r["expected"]) for r in chosen})
        return ",".join(turned) if chosen else "no run"
    chosen = [r for r in runs if r["run"].startswith("clicks:")]
    if not chosen:
        return "no run"
    # A walk of double and triple clicks by turns: one page each, or more.
    if chosen[0].get("stuck"):
        for fault in chosen[0]["faults"]:
            found = re.search(r"the (\d) clicks on page \d+ turned (\d+) pages", fault)
            if found and int(found.group(1)) == clicks:
                return found.group(2)
        return f"1 until stuck after {chosen[0]['pages']} windows"
    extra = chosen[0]["pages"] - chosen[0]["expected"]
    return "1" if extra == 0 else f"{extra:+d} pages in the walk"


def ms(value):
    return "never" if value is None else f"{value:.1f}"


def print_table(paths):
    rows = []
    for path in paths:
        rows += [json.loads(line) for line in Path(path).read_text().splitlines() if line.strip()]
    print("| desktop | program | two windows max ms | two windows median ms | focus max ms | "
          "walks exact (mouse/keys) | double click pages | triple click pages | titles Form1 | goals | row |")
    print("|---|---|---|---|---|---|---|---|---|---|---|")
    for row in rows:
        if row.get("wayland"):
            result = {0: "passed", 77: "skipped"}.get(row["status"], "FAILED")
            print(f"| {row['wm']} (Wayland) | qt | | | | | | | | | {result} |")
            continue
        runs = row["runs"]
        if row["status"] == 77 and not runs:
            print(f"| {row['wm']} | {row['program']} | skipped | | | | | | | | skipped |")
            continue
        two = [t for r in runs for t in r.get("two_windows", [])]
        focus = [f for r in runs for f in r.get("focus_ms", [])]
        loaded = " (stress-ng)" if row.get("load") else ""
        walks = walk_exact(runs, row["program"], bool(loaded))
        titles = "yes" if runs and all(r["titles_ok"] for r in runs) else "no"
        goals = "; ".join(desktop.goal_faults(runs)) or "met"
        print(f"| {row['wm']}{loaded} | {row['program']} | "
              f"{max(two, default=0):.1f} | {statistics.median(two) if two else 0:.1f} | "
              f"{ms(None if None in focus else max(focus, default=0))} | {walks} | "
              f"{'' if loaded else clicks_turned(row, 2)} | {'' if loaded else clicks_turned(row, 3)} | "
              f"{titles} | {goals} | "
              f"{'passed' if row['status'] == 0 else 'FAILED'} ({len(runs)} runs"
              f"{', %.0f s' % row['seconds'] if 'seconds' in row else ''}) |")
    print()
    print("Focus: from the press to the new page's keyboard focus, the longest of all turns "
          "(never: some page never got it). Goals: at most "
          f"{desktop.TWO_WINDOWS_MAX_MS} ms with two windows in any turn and "
          f"{desktop.TWO_WINDOWS_MEDIAN_MS} ms in the median one, the focus within "
          f"{desktop.FOCUS_WITHIN_MS} ms in every turn, over the row's runs; row: the row's "
          "test, which holds only a stuck turn against it. A run that got stuck (a page that did not come, "
          "or input that never reached it) gives no figures; the row's other runs do.")


def main():
    if sys.argv[1:2] == ["run"]:
        return run_rows(sys.argv[2:])
    if sys.argv[1:2] == ["print"] and len(sys.argv) > 2:
        print_table(sys.argv[2:])
        return 0
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
