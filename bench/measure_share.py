#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""beatstamp-cli on a slow share: bench_fuse_share (bench/fuse_share.c) mounts
a folder of FILES small WAV files with a delay on every request; each command
runs on a fresh copy of the files, and the figures are its wall time, the
requests per file that reached the share (a run over an empty folder
subtracted) and its output, which must be the same whatever the number in
flight.

    /usr/bin/python3 bench/measure_share.py --build BUILD [--files 2000] [--delay-us 250] [--rounds 3]
        [--threads N] [--jobs 1,8] [--only show,append,update] [--no-kinds]
        [--serial-lookups] [--attributes]

BUILD must hold bench/bench_fuse_share (built where libfuse3 is found) and
cli/beatstamp-cli. --no-kinds has the share's listings leave out whether each
entry is a file or a folder, so that the search looks every name up;
--serial-lookups has the kernel look up one name of a folder at a time, as
it does for servers on libfuse before 3.16; --attributes has listings carry
every entry's attributes (as NFS's READDIRPLUS does), so that the client
looks up no name of its own. Needs root (or the fuse group) and fuse3."""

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

STAMP = ["stamp", "--loop", "--beats", "8", "--note", "A"]
# What is run, and whether its files are stamped beforehand (beside the
# share, on the backing folder) so that the run updates rather than appends.
COMMANDS = {"show": (["show"], False), "append": (STAMP, False), "update": (STAMP, True)}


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
    ap.add_argument("--files", type=int, default=2000)
    ap.add_argument("--delay-us", type=int, default=250)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--threads", type=int, default=16, help="the server's most threads at once")
    ap.add_argument("--jobs", default="1,8", help="the -j values run beside none")
    ap.add_argument("--only", default="show,append,update")
    ap.add_argument("--no-kinds", action="store_true", help="listings without the kinds of entries")
    ap.add_argument("--serial-lookups", action="store_true", help="one lookup at a time in a folder")
    ap.add_argument("--attributes", action="store_true", help="listings with every entry's attributes")
    a = ap.parse_args()
    cli = os.path.join(a.build, "cli", "beatstamp-cli")
    server = os.path.join(a.build, "bench", "bench_fuse_share")
    if not os.access(server, os.X_OK):
        sys.exit(f"no {server}: libfuse3 (Debian's libfuse3-dev) was not found when BUILD was configured")
    work = tempfile.mkdtemp(prefix="beatstamp-share-", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    backing, mount, state = (os.path.join(work, n) for n in ("backing", "mount", "state"))
    os.makedirs(mount)
    os.makedirs(backing)
    env = dict(os.environ, SHARE_DELAY_US=str(a.delay_us), SHARE_KINDS="0" if a.no_kinds else "1",
               SHARE_PARALLEL_LOOKUPS="0" if a.serial_lookups else "1",
               SHARE_ATTRIBUTES="1" if a.attributes else "0")
    share = subprocess.Popen([server, mount, "-f", "-o", f"root={backing},max_threads={a.threads}"], env=env,
                             stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.ismount(mount):
                break
            time.sleep(0.05)
        else:
            sys.exit("the share did not mount")
        jobs = [None] + a.jobs.split(",")
        cases = [(name, j) for name in a.only.split(",") for j in jobs]
        times = {}
        outputs = {}
        requests = {}
        load = [os.getloadavg()[0]]
        for r in range(a.rounds):
            for n, (name, j) in enumerate(cases):
                args, stamped = COMMANDS[name]
                tag = f"{r}-{n}"
                loops = os.path.join(backing, "loops-" + tag)
                fill(loops, a.files)
                if stamped:
                    subprocess.run([cli] + STAMP + [loops], stdout=subprocess.DEVNULL, check=True,
                                   env=dict(os.environ, XDG_STATE_HOME=state))
                os.makedirs(os.path.join(backing, "empty-" + tag))
                shutil.rmtree(state, ignore_errors=True)
                args = args + (["-j", j] if j else [])
                counts(mount)
                _, _ = run(cli, args, os.path.join(mount, "empty-" + tag), state)
                fixed = counts(mount)
                wall, out = run(cli, args, os.path.join(mount, "loops-" + tag), state)
                got = counts(mount)
                out = out.replace(("loops-" + tag).encode(), b"loops")
                key = (name, j or "none")
                times.setdefault(key, []).append(wall)
                outputs.setdefault(name, set()).add(out)
                requests.setdefault(key, []).append({k: (got.get(k, 0) - fixed.get(k, 0)) / a.files for k in got})
                shutil.rmtree(loops, ignore_errors=True)
            load.append(os.getloadavg()[0])
        print(f"{a.files} files, {a.delay_us} us a request, {a.threads} server threads, "
              f"{'no kinds' if a.no_kinds else 'attributes' if a.attributes else 'kinds'} in listings, "
              f"{'serial' if a.serial_lookups else 'parallel'} lookups, median of {a.rounds} rounds; "
              f"load average {min(load):.2f} to {max(load):.2f}")
        for key in times:
            per = requests[key][-1]
            total = sum(per.values())
            detail = ", ".join(f"{k} {v:.3f}" for k, v in sorted(per.items()) if v >= 0.0005)
            print(f"{key[0]:6} -j {key[1]:4}  {statistics.median(times[key]):7.3f} s "
                  f"({', '.join(f'{t:.3f}' for t in times[key])})  {total:5.3f} requests a file ({detail})")
        for name in dict.fromkeys(n for n, _ in cases):
            med = {j: statistics.median(times[(name, j or "none")]) for j in jobs}
            if "1" in med and "8" in med:
                print(f"{name}: -j 1 / -j 8 = {med['1'] / med['8']:.2f}x, none / -j 8 = {med[None] / med['8']:.2f}x")
        for name, outs in outputs.items():
            print(f"{name}: the same lines at every number in flight: {'yes' if len(outs) == 1 else 'NO'}")
    finally:
        subprocess.run(["fusermount3", "-u", mount], stderr=subprocess.DEVNULL)
        share.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
