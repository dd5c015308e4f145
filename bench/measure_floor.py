#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The system-call floor, the search against find, memory at scale and files
in flight: makes its own data sets, measures each figure side by side with its
yardstick in interleaved runs and prints the table kept in bench/README.md.
Called by run.sh, which builds the programs first."""

import argparse
import os
import resource
import shutil
import statistics
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import measure  # noqa: E402  (the same folder)

FLAT_FILES = 10_000
STAMP = ["stamp", "--loop", "--beats", "8", "--note", "A"]
# The calls a file costs; the rest of a run (listing, output) is shared.
FILE_CALLS = {"openat", "open", "fstat", "newfstatat", "statx", "pread64", "read", "pwrite64", "ftruncate", "close"}


def tiny_wave():
    fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
    return b"RIFF" + struct.pack("<I", 38) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt + b"data" + \
        struct.pack("<I", 2) + bytes(2)


def make_flat(folder, count):
    os.makedirs(folder)
    w = tiny_wave()
    for i in range(count):
        with open(f"{folder}/loop{i:05}.wav", "wb") as f:
            f.write(w)


def make_tree(root, folders, content):
    """folders folders of 50 .wav and 50 .txt files each, as 10 packs with
    folders/10 - 1 kits each."""
    w = tiny_wave() if content else b""
    per_top = folders // 10
    for t in range(10):
        top = f"{root}/pack{t:02}"
        for s in range(per_top):
            folder = top if s == 0 else f"{top}/kit{s - 1:04}"
            os.makedirs(folder, exist_ok=True)
            for i in range(50):
                with open(f"{folder}/take{i:03}.wav", "wb") as f:
                    f.write(w)
                open(f"{folder}/notes{i:03}.txt", "wb").close()


def run(cmd, expect=0):
    """Wall time, CPU time (user + system) and peak RSS in KiB of one process."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)  # ru_maxrss would count the forked Python; see peak_rss()
    wall = time.perf_counter() - t0
    rc = os.waitstatus_to_exitcode(status)
    if rc != expect:
        sys.exit(f"{' '.join(cmd)} exited with {rc}")
    return wall, ru.ru_utime + ru.ru_stime, ru.ru_maxrss


def strace_counts(cmd, out):
    return measure.strace_counts(cmd, out, check=False)


def copy(src, dst):
    shutil.rmtree(dst, ignore_errors=True)
    subprocess.run(["cp", "-a", src, dst], check=True)


def syscalls(build, data):
    cli = f"{build}/cli/beatstamp-cli"
    floor = f"{build}/bench/bench_floor"
    base_cli = strace_counts([cli, *STAMP, f"{data}/empty"], f"{data}/s")
    base_floor = strace_counts([floor, f"{data}/empty"], f"{data}/s")
    out = {"start_cli": base_cli["total"], "start_floor": base_floor["total"], "start_by_call": base_cli}
    for who, cmd, base in (("cli", [cli, *STAMP], base_cli), ("floor", [floor], base_floor)):
        work = f"{data}/sc"
        copy(f"{data}/flat", work)
        for kind in ("append", "update"):
            c = strace_counts([*cmd, work], f"{data}/s")
            per = {k: (v - base.get(k, 0)) / FLAT_FILES for k, v in c.items() if k != "total"}
            out[f"{who}_{kind}"] = (sum(v for k, v in per.items() if k in FILE_CALLS),
                                    (c["total"] - base["total"]) / FLAT_FILES)
    # File arguments instead of a folder: a look at each before it is opened.
    work = f"{data}/sc"
    copy(f"{data}/flat", work)
    names = sorted(os.listdir(work))[:2000]
    c = strace_counts([cli, *STAMP, *[f"{work}/{n}" for n in names]], f"{data}/s")
    out["cli_args_append"] = (c["total"] - base_cli["total"]) / len(names)
    shutil.rmtree(work)
    return out


def cpu_vs_floor(build, data, rounds):
    cli = [f"{build}/cli/beatstamp-cli", *STAMP]
    floor = [f"{build}/bench/bench_floor"]
    cpu = {(w, k): [] for w in ("cli", "floor") for k in ("append", "update")}
    wall = {(w, k): [] for w in ("cli", "floor") for k in ("append", "update")}
    for r in range(rounds):
        order = [("cli", cli), ("floor", floor)]
        if r % 2:
            order.reverse()
        for who, _ in order:
            copy(f"{data}/flat", f"{data}/{who}")
        for kind in ("append", "update"):
            for who, cmd in order:
                w, c, _ = run([*cmd, f"{data}/{who}"])
                cpu[(who, kind)].append(c)
                wall[(who, kind)].append(w)
    for who in ("cli", "floor"):
        shutil.rmtree(f"{data}/{who}")
    med = {k: statistics.median(v) for k, v in cpu.items()}
    medw = {k: statistics.median(v) for k, v in wall.items()}
    return med, medw


def search_vs_find(build, tree, pairs):
    ours = [f"{build}/bench/bench_list_waves", tree]
    find = ["find", tree, "-iname", "*.wav"]
    run(ours)
    run(find)
    t_ours, t_find = [], []
    for i in range(pairs):
        order = [(t_ours, ours), (t_find, find)]
        if i % 2:
            order.reverse()
        for times, cmd in order:
            times.append(run(cmd)[0])
    return statistics.median(t_ours), statistics.median(t_find), find_rss(find), peak_rss(ours)


def find_rss(find):
    return peak_rss(find)


def peak_rss(cmd):
    """Peak resident size in KiB, from GNU time: a wait4 from Python would
    count the forked copy of Python itself."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M", *cmd], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         text=True).stderr
    return int(out.strip().splitlines()[-1])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--data", required=True)
    ap.add_argument("--big", type=int, default=10_000, help="folders of the big tree (100 files each)")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--pairs", type=int, default=9)
    a = ap.parse_args()
    d = a.data
    print("Making the flat folder and the 100,000-file tree in", d, flush=True)
    os.makedirs(f"{d}/empty", exist_ok=True)
    make_flat(f"{d}/flat", FLAT_FILES)
    make_tree(f"{d}/tree", 1000, True)
    rows = []

    print("System calls (strace -c)", flush=True)
    sc = syscalls(a.build, d)
    for kind, goal in (("append", 7), ("update", 6)):
        mine, alltold = sc[f"cli_{kind}"]
        fl, _ = sc[f"floor_{kind}"]
        rows.append((f"System calls per file, {kind} (10,000 files)", f"= {goal}",
                     f"**{mine:g}** on the file ({alltold:.4f} with the listing and output); floor {fl:g}",
                     abs(mine - goal) < 0.01))
    rows.append(("System calls per file given as argument, append", "(reported)",
                 f"{sc['cli_args_append']:.4f} (one stat of each argument before it is opened)", True))
    rows.append(("Fixed system calls per run (empty folder)", "(reported)",
                 f"**{sc['start_cli']}** against the floor's {sc['start_floor']}", True))

    print("CPU against the floor, interleaved", flush=True)
    cpu, wall = cpu_vs_floor(a.build, d, a.rounds)
    for kind in ("append", "update"):
        r = cpu[("cli", kind)] / cpu[("floor", kind)]
        rw = wall[("cli", kind)] / wall[("floor", kind)]
        rows.append((f"CPU per file vs the floor, {kind} (10,000 files, {a.rounds} rounds)", "≤ 1.2",
                     f"{cpu[('cli', kind)] / FLAT_FILES * 1e6:.1f} µs vs {cpu[('floor', kind)] / FLAT_FILES * 1e6:.1f}"
                     f" µs: **{r:.2f}** (wall {rw:.2f})", r <= 1.2))

    big = f"{a.big * 100:,}"
    print(f"Making the {big}-file tree", flush=True)
    make_tree(f"{d}/big", a.big, True)
    for label, tree in (("100,000", f"{d}/tree"), (big, f"{d}/big")):
        print(f"Search against find, {label} files", flush=True)
        ours, find, frss, orss = search_vs_find(a.build, tree, a.pairs)
        rows.append((f"Search {label} files vs `find -iname '*.wav'`, median of {a.pairs} pairs", "≤ 1.0",
                     f"{ours * 1e3:.1f} ms vs {find * 1e3:.1f} ms: **{ours / find:.2f}** "
                     f"(peak RSS {orss / 1024:.1f} vs {frss / 1024:.1f} MiB)", ours / find <= 1.0))

    cli = f"{a.build}/cli/beatstamp-cli"
    for label, tree in (("100,000", f"{d}/tree"), (big, f"{d}/big")):
        print(f"Peak memory of stamp -r and show -r, {label} files", flush=True)
        stamp_rss = peak_rss([cli, "stamp", "-r", "--one-shot", tree])
        show_rss = peak_rss([cli, "show", "-r", tree])
        rows.append((f"Peak RSS, `stamp -r` / `show -r`, {label} files", "< 16 MiB",
                     f"**{stamp_rss / 1024:.1f}** / **{show_rss / 1024:.1f} MiB**",
                     stamp_rss < 16384 and show_rss < 16384))
    shutil.rmtree(f"{d}/big")

    print("Files in flight at 0.5 ms a call", flush=True)
    os.makedirs(f"{d}/jobs")
    out = subprocess.run([f"{a.build}/bench/bench_jobs", "-n", "400", "-r", "3", f"{d}/jobs"], check=True,
                         capture_output=True, text=True).stdout
    print(out, end="")
    speed = float(re.search(r"jobs 8: .*, ([\d.]+)x", out).group(1))
    rows.append(("`stamp -j 8` vs `-j 1`, 400 files at 0.5 ms a call", "≥ 5", f"**{speed:.2f}x**", speed >= 5))

    print()
    print(f"Load average at the end: {os.getloadavg()[0]:.2f}, {os.getloadavg()[1]:.2f}, "
          f"{os.getloadavg()[2]:.2f} on {os.cpu_count()} CPUs")
    print("| Measure | Goal | Measured | Met |")
    print("|---|---|---|---|")
    for name, goal, measured, met in rows:
        print(f"| {name} | {goal} | {measured} | {'yes' if met else 'NO'} |")
    print()
    print("Fixed calls of beatstamp-cli by name:",
          ", ".join(f"{k} {v}" for k, v in sorted(sc["start_by_call"].items()) if k != "total"))


if __name__ == "__main__":
    main()
