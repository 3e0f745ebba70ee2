#!/usr/bin/env python3
"""Start-up time of both programs: from starting the program to the first
frame that shows a picture (the demo's title fading in), headless and in a
window, with the milestones in between (bench/start_up.py BUILD [RUNS]).

Each program is started RUNS times (default 15) in its demo game's folder with
VELKA_START_TRACE set, which makes it write each milestone once to standard
error with the wall clock; a run ends at the first frame with a picture. The
table gives the median milestone times from the moment the program was
started. The window runs need an X display: $DISPLAY, else an Xvfb started
here when Xvfb is installed; without a sound device, set SDL_AUDIODRIVER=dummy
(the default here), else the program stops at its sound error box. A run
that shows no picture within 10 s is given up. The goal is 150 ms to the
first picture."""
import os
import shutil
import statistics
import subprocess
import sys
import threading
import time

GOAL_MS = 150.0
LAST = "first frame with a picture"


def run_once(program, game, args, env):
    start = time.time()
    proc = subprocess.Popen([program] + args, cwd=game, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)
    marks = {}
    watchdog = threading.Timer(10.0, proc.kill)
    watchdog.start()
    try:
        for line in proc.stderr:
            if not line.startswith("velka: start: "):
                continue
            stamp, what = line[len("velka: start: "):].rstrip("\n").split(" ", 1)
            marks[what] = (float(stamp) - start) * 1000.0
            if what == LAST:
                break
    finally:
        watchdog.cancel()
        proc.kill()
        proc.wait()
    return marks


def measure(program, game, args, env, runs):
    samples = {}
    order = []
    for _ in range(runs):
        for what, ms in run_once(program, game, args, env).items():
            if what not in samples:
                samples[what] = []
                order.append(what)
            samples[what].append(ms)
    order.sort(key=lambda w: statistics.median(samples[w]))
    return [(w, statistics.median(samples[w]), len(samples[w])) for w in order]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    env = dict(os.environ, VELKA_START_TRACE="1")
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    xvfb = None
    if "DISPLAY" not in env and shutil.which("Xvfb"):
        xvfb = subprocess.Popen(["Xvfb", ":97", "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        env["DISPLAY"] = ":97"
    try:
        cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
        print(f"processor: {cpu}, {os.cpu_count()} cores; {runs} runs each; medians in ms from the start")
        for name in ("velka2", "velkasys"):
            program = os.path.join(build, name)
            game = os.path.join(build, "games", f"{name}-demo")
            modes = [("headless", ["--headless", "--max-ms", "600000"])]
            if "DISPLAY" in env:
                modes.append(("window", ["/w"]))
            for mode, args in modes:
                rows = measure(program, game, args, env, runs)
                print(f"\n{name} {mode}:", flush=True)
                for what, ms, seen in rows:
                    note = "" if seen == runs else f"  (in {seen} of {runs} runs)"
                    print(f"  {ms:8.1f}  {what}{note}")
                last = dict((w, ms) for w, ms, _ in rows).get(LAST)
                if last is not None:
                    print(f"  first picture at {last:.1f} ms: {last / GOAL_MS:.2f}x the {GOAL_MS:.0f} ms goal")
                else:
                    print("  no frame with a picture came")
    finally:
        if xvfb:
            xvfb.kill()


if __name__ == "__main__":
    main()
