#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""beatstamp-cli on a slow share: bench/fuse_share.py mounts a folder of
FILES small WAV files with a delay on every request; each command runs on a
fresh copy of the files, and the figures are its wall time, the requests
per file that reached the share (a run over an empty folder subtracted) and
its output, which must be the same whatever the number in flight.

    /usr/bin/python3 bench/measure_share.py --build BUILD [--files 400] [--delay-us 250] [--rounds 3]

Needs root (or the fuse group), Debian's python3-fuse and fuse3."""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from measure_floor import tiny_wave  # noqa: E402  (the same folder)

HERE = os.path.dirname(os.path.abspath(__file__))


def counts(mount):
    with open(os.path.join(mount, ".share-counts"), "rb") as f:
        return json.loads(f.read() or b"{}")


def fill(folder, files):
    """A folder of new name each time: the share's client caches what it saw
    of a name, and the files are written beside it, not through it."""
    os.makedirs(folder)
    w = tiny_wave()
    for i in range(files):
        with open(os.path.join(folder, f"take{i:05}.wav"), "wb") as f:
            f.write(w)


def run(cli, args, folder, state):
    env = dict(os.environ, XDG_STATE_HOME=state)
    t0 = time.perf_counter()
    p = subprocess.run([cli] + args + [folder], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    return time.perf_counter() - t0, p.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--files", type=int, default=400)
    ap.add_argument("--delay-us", type=int, default=250)
    ap.add_argument("--rounds", type=int, default=3)
    a = ap.parse_args()
    cli = os.path.join(a.build, "cli", "beatstamp-cli")
    work = tempfile.mkdtemp(prefix="beatstamp-share-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    backing, mount, state = (os.path.join(work, n) for n in ("backing", "mount", "state"))
    os.makedirs(mount)
    env = dict(os.environ, SHARE_DELAY_US=str(a.delay_us))
    share = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "fuse_share.py"), mount, "-f", "-o",
                              f"root={backing}"], env=env, stderr=subprocess.DEVNULL)
    try:
        os.makedirs(backing)
        for _ in range(100):
            if os.path.ismount(mount):
                break
            time.sleep(0.05)
        else:
            sys.exit("the share did not mount")
        stamp = ["stamp", "--loop", "--beats", "8", "--note", "A"]
        cases = [("stamp", stamp, None), ("stamp", stamp, "1"), ("stamp", stamp, "8"),
                 ("show", ["show"], None), ("show", ["show"], "1"), ("show", ["show"], "8")]
        times = {}
        outputs = {}
        requests = {}
        for r in range(a.rounds):
            for n, (name, args, jobs) in enumerate(cases):
                tag = f"{r}-{n}"
                fill(os.path.join(backing, "loops-" + tag), a.files)
                os.makedirs(os.path.join(backing, "empty-" + tag))
                shutil.rmtree(state, ignore_errors=True)
                args = args + (["-j", jobs] if jobs else [])
                counts(mount)
                _, _ = run(cli, args, os.path.join(mount, "empty-" + tag), state)
                fixed = counts(mount)
                wall, out = run(cli, args, os.path.join(mount, "loops-" + tag), state)
                got = counts(mount)
                out = out.replace(("loops-" + tag).encode(), b"loops")
                key = (name, jobs or "default")
                times.setdefault(key, []).append(wall)
                outputs.setdefault(name, set()).add(out)
                if r == 0:
                    requests[key] = {k: (got.get(k, 0) - fixed.get(k, 0)) / a.files for k in got}
        print(f"{a.files} files, {a.delay_us} us a request, median of {a.rounds} rounds")
        for key in times:
            per = requests[key]
            total = sum(per.values())
            detail = ", ".join(f"{k} {v:.2f}" for k, v in sorted(per.items()) if v >= 0.005)
            print(f"{key[0]:5} -j {key[1]:7}  {statistics.median(times[key]):7.3f} s   "
                  f"{total:5.2f} requests a file ({detail})")
        for name in ("stamp", "show"):
            d, one, eight = (statistics.median(times[(name, j)]) for j in ("default", "1", "8"))
            print(f"{name}: -j 1 / -j 8 = {one / eight:.2f}x, default / -j 8 = {d / eight:.2f}x")
        for name, outs in outputs.items():
            print(f"{name}: the same lines at every number in flight: {'yes' if len(outs) == 1 else 'NO'}")
    finally:
        subprocess.run(["umount", mount], stderr=subprocess.DEVNULL)
        share.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
