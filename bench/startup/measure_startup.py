#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The window's start-up against a plain Qt window's: each program is started
ROUNDS times, the two alternating, and timed from its start to the end of its
first paint (both end the process there). Prints the medians and their ratio.

    bench/startup/measure_startup.py --build BUILD [--rounds 15]

QT_QPA_PLATFORM is taken from the environment (offscreen when unset); run
under xvfb-run to measure against a real X server."""

import argparse
import os
import statistics
import subprocess
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--rounds", type=int, default=15)
    a = ap.parse_args()
    env = dict(os.environ)
    if not env.get("DISPLAY"):
        env.setdefault("QT_QPA_PLATFORM", "offscreen")
    env.setdefault("QT_QPA_PLATFORM", "xcb")
    # The window's remembered settings and journals stay out of the user's own.
    state = subprocess.run(["mktemp", "-d"], stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
    for var in ("XDG_STATE_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
        env[var] = state
    programs = {name: os.path.join(a.build, "bench", "startup_" + name) for name in ("plain", "window")}
    times = {name: [] for name in programs}
    for _ in range(a.rounds + 1):
        for name, path in programs.items():
            t0 = time.perf_counter()
            subprocess.run([path], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
            times[name].append(time.perf_counter() - t0)
    subprocess.run(["rm", "-rf", state])
    # The first round warms the disk cache and is not counted.
    med = {name: statistics.median(t[1:]) for name, t in times.items()}
    print(f"{env['QT_QPA_PLATFORM']}, median of {a.rounds}: plain Qt window {med['plain'] * 1000:.1f} ms, "
          f"the window {med['window'] * 1000:.1f} ms: {med['window'] / med['plain']:.2f}x")


if __name__ == "__main__":
    main()
