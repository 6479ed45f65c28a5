#!/usr/bin/python3
"""Page turns of the Qt quiz under openbox, from the X server's events: for
each press of Command1 (x11_drive's log of the press), the time to the new
window's first pixels (x11_watch's "frame", through DAMAGE), and the gap with
no quiz window mapped (0 when the new window is mapped before the old one
goes). Run inside tests/support/with-xvfb and tests/support/x11/with-desktop.

Usage: x11_desktop_bench.py QUIZ X11_WATCH X11_DRIVE OUT_DIR WALKS
Writes OUT_DIR/desktop_turn_ms and OUT_DIR/desktop_gap_ms, one figure a line,
and OUT_DIR/desktop_foreign, the count of foreign focus or activation."""

import os
import subprocess
import sys
import time

KEY = [1, 2, 3, 2, 3, 2, 3, 3, 2, 2]


def main():
    quiz, watch, drive, out, walks = sys.argv[1:6]
    turns, gaps, foreign = [], [], 0
    for walk in range(int(walks)):
        log_path = os.path.join(out, f"desktop_walk{walk}.watch")
        watcher = subprocess.Popen([watch], stdout=open(log_path, "w"))

        def events():
            with open(log_path) as log:
                return [line.split(" ", 3) for line in log.read().splitlines()]

        def pages():
            return [e[2] for e in events() if e[1] == "map" and e[3:] == ["Form1"]]

        def wait_pages(count):
            deadline = time.monotonic() + 60
            while len(pages()) < count:
                if time.monotonic() > deadline:
                    raise SystemExit(f"no page {count} within 60 s")
                time.sleep(0.005)
            return pages()[-1]

        while not any(e[1] == "ready" for e in events()):
            time.sleep(0.01)
        program = subprocess.Popen([quiz], env=dict(os.environ, QT_QPA_PLATFORM="xcb"))
        window = wait_pages(1)
        presses = []
        for page in range(12):
            # Past the double-click time, as a reading user is.
            time.sleep(0.5)
            steps = []
            if 2 <= page <= 11:
                steps += ["at", window, "40", str(104 + 56 * (KEY[page - 2] - 1) + 20), "click"]
            steps += ["at", window, "124", "304", "press", "release"]
            log = subprocess.run([drive, *steps], check=True, capture_output=True,
                                 text=True).stdout.splitlines()
            presses.append(float([line for line in log if line.endswith("press 1")][-1].split()[0]))
            window = wait_pages(page + 2)
        time.sleep(0.3)
        subprocess.run([drive, "close", window], check=True, capture_output=True)
        program.wait(60)
        watcher.terminate()
        watcher.wait()

        seen = events()
        form = [e for e in seen if e[3:] == ["Form1"]]
        maps = [(float(e[0]), e[2]) for e in form if e[1] == "map"]
        frames = {e[2]: float(e[0]) for e in form if e[1] == "frame"}
        unmaps = {e[2]: float(e[0]) for e in form if e[1] == "unmap"}
        for turn, press in enumerate(presses):
            old, new = maps[turn][1], maps[turn + 1]
            turns.append(frames.get(new[1], new[0]) - press)
            gaps.append(max(0.0, new[0] - unmaps.get(old, new[0])))
        first = next(float(e[0]) for e in seen if e[1] == "focus" and e[3:] == ["Form1"])
        last = unmaps.get(maps[-1][1], float("inf"))
        foreign += sum(1 for e in seen if e[1] in ("focus", "active") and first < float(e[0]) < last
                       and e[3:] != ["Form1"] and not (e[1] == "active" and e[2] == "0x0"))
    for name, values in (("desktop_turn_ms", turns), ("desktop_gap_ms", gaps)):
        with open(os.path.join(out, name), "w") as file:
            file.write("\n".join(f"{v:.3f}" for v in values) + "\n")
    with open(os.path.join(out, "desktop_foreign"), "w") as file:
        file.write(f"{foreign}\n")


if __name__ == "__main__":
    main()
