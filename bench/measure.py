#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the benchmark data sets, runs every measurement and prints the goals
table. Called by run.sh, which builds the programs first."""

import argparse
import json
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import time

SMALL_SIZE = 1024
# 3.5 GiB less 3 KiB, so that both files end 1 KiB into a 4 KiB block and an
# append meets the same block allocation in each. Its RIFF size fits 32 bits.
LARGE_SIZE = 3584 * 1024 * 1024 - 3 * 1024
FLAT_FILES = 10_000
TREE_TOP, TREE_SUB, TREE_FILES = 10, 99, 100  # 10 * (1 + 99) = 1,000 folders
CLI_ROUNDS = 5
# The calls one file costs the writer; the rest of a run's calls (the folder's
# listing, the output) are shared by all its files.
FILE_CALLS = {"openat", "open", "fstat", "newfstatat", "statx", "pread64", "pwrite64", "ftruncate", "close"}


def wave_header(length):
    """44 bytes: RIFF form, 16-byte PCM fmt chunk, data chunk header, for a
    file of the given total length."""
    fmt = struct.pack("<HHIIHH", 1, 2, 44100, 44100 * 4, 4, 16)
    return (b"RIFF" + struct.pack("<I", length - 8) + b"WAVE" + b"fmt " + struct.pack("<I", 16) + fmt +
            b"data" + struct.pack("<I", length - 44))


def small_wave(length):
    return wave_header(length) + bytes(length - 44)


def make_data(data):
    os.makedirs(f"{data}/size")
    with open(f"{data}/size/small.wav", "wb") as f:
        f.write(small_wave(SMALL_SIZE))
    with open(f"{data}/size/large.wav", "wb") as f:
        f.write(wave_header(LARGE_SIZE))
        # Sparse: the audio takes no disk, except its last block, which is
        # written as in any real file, so the file system holds it.
        f.truncate(LARGE_SIZE - 1024)
        f.seek(LARGE_SIZE - 1024)
        f.write(bytes(1024))

    tiny = small_wave(46)
    os.makedirs(f"{data}/flat")
    for i in range(FLAT_FILES):
        with open(f"{data}/flat/loop{i:05}.wav", "wb") as f:
            f.write(tiny)
    os.makedirs(f"{data}/empty")

    # Every one of the 1,000 folders holds 50 .wav and 50 .txt files.
    def fill(folder):
        os.makedirs(folder)
        for i in range(TREE_FILES // 2):
            with open(f"{folder}/take{i:03}.wav", "wb") as f:
                f.write(tiny)
            with open(f"{folder}/notes{i:03}.txt", "wb"):
                pass

    for t in range(TREE_TOP):
        top = f"{data}/tree/pack{t:02}"
        fill(top)
        for s in range(TREE_SUB):
            fill(f"{top}/kit{s:02}")


def run_benchmarks(build, data):
    out = f"{data}/bench.json"
    env = dict(os.environ, BEATSTAMP_BENCH_DATA=data)
    subprocess.run([f"{build}/bench/beatstamp_bench", "--benchmark_repetitions=5",
                    "--benchmark_enable_random_interleaving=true", "--benchmark_report_aggregates_only=true",
                    f"--benchmark_out={out}", "--benchmark_out_format=json"], env=env, check=True)
    with open(out) as f:
        report = json.load(f)
    return medians_by_name(report)


def medians_by_name(report):
    """Median of each benchmark, by its name without the run options that
    Google Benchmark appends ("/min_time:0.500", "/real_time"...)."""
    medians = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") == "median":
            name = "/".join(p for p in b["run_name"].split("/")
                            if not p.startswith("min_time:") and p not in ("real_time", "manual_time"))
            medians[name] = b
    return medians


def seconds(bench):
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[bench["time_unit"]]
    return bench["real_time"] * unit


def cli_cmd(build, *args):
    return [f"{build}/cli/beatstamp-cli", *args]


def timed(cmd, expect=0):
    t0 = time.perf_counter()
    rc = subprocess.run(cmd, stdout=subprocess.DEVNULL).returncode
    t1 = time.perf_counter()
    if rc != expect:
        sys.exit(f"{' '.join(cmd)} exited with {rc}")
    return t1 - t0


def fresh_copy(data, name):
    dst = f"{data}/{name}"
    shutil.rmtree(dst, ignore_errors=True)
    subprocess.run(["cp", "-a", f"{data}/flat", dst], check=True)
    return dst


def strace_counts(cmd, out, check=True):
    """Calls per system call name, and the total, from strace -c. With check
    off, a command that fails still gives its counts."""
    subprocess.run(["strace", "-c", "-f", "-o", out, *cmd], stdout=subprocess.DEVNULL,
                   stderr=None if check else subprocess.DEVNULL, check=check)
    counts = {}
    with open(out) as f:
        for line in f:
            m = re.match(r"\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?(\S+)\s*$", line)
            if m:
                counts[m.group(2)] = int(m.group(1))
    return counts


def cli_throughput(build, data):
    stamp = ["stamp", "--loop", "--beats", "8", "--note", "A"]
    append, update = [], []
    for _ in range(CLI_ROUNDS):
        work = fresh_copy(data, "cli")
        append.append(timed(cli_cmd(build, *stamp, work)))
        update.append(timed(cli_cmd(build, *stamp, work)))

    work = fresh_copy(data, "cli")
    base = strace_counts(cli_cmd(build, *stamp, f"{data}/empty"), f"{data}/strace.base")
    calls = {"append": strace_counts(cli_cmd(build, *stamp, work), f"{data}/strace.append"),
             "update": strace_counts(cli_cmd(build, *stamp, work), f"{data}/strace.update")}
    shutil.rmtree(work)
    result = {"append_s": statistics.median(append), "update_s": statistics.median(update), "base": base}
    for kind, counts in calls.items():
        per_call = {name: (n - base.get(name, 0)) / FLAT_FILES for name, n in counts.items() if name != "total"}
        result[kind] = {"per_file": (counts["total"] - base["total"]) / FLAT_FILES,
                        "file_calls": sum(v for k, v in per_call.items() if k in FILE_CALLS),
                        "by_call": {k: v for k, v in sorted(per_call.items()) if v >= 0.0001}}
    return result


def peak_rss(build, data):
    out = f"{data}/time.txt"
    subprocess.run(["/usr/bin/time", "-v", "-o", out, *cli_cmd(build, "stamp", "-r", "--one-shot", f"{data}/tree")],
                   stdout=subprocess.DEVNULL, check=True)
    with open(out) as f:
        kib = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read()).group(1))
    return kib / 1024


def window_list(build, data):
    prog = f"{build}/bench/bench_wave_list"
    if not os.path.exists(prog):
        return None
    out = f"{data}/list.json"
    env = dict(os.environ, BEATSTAMP_BENCH_DATA=data, QT_QPA_PLATFORM="offscreen")
    subprocess.run([prog, "--benchmark_repetitions=5", "--benchmark_enable_random_interleaving=true",
                    "--benchmark_report_aggregates_only=true", f"--benchmark_out={out}",
                    "--benchmark_out_format=json"], env=env, check=True)
    with open(out) as f:
        return medians_by_name(json.load(f))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", required=True)
    ap.add_argument("--data", required=True)
    a = ap.parse_args()

    print("Making the data sets in", a.data, flush=True)
    make_data(a.data)
    print("Running the benchmarks", flush=True)
    gb = run_benchmarks(a.build, a.data)
    print("Timing beatstamp-cli on 10,000 files, with and without strace", flush=True)
    cli = cli_throughput(a.build, a.data)
    print("Peak memory of beatstamp-cli stamp -r over the tree", flush=True)
    rss = peak_rss(a.build, a.data)
    lst = window_list(a.build, a.data)

    def t(name):
        return seconds(gb[name])

    def fmt_t(s):
        return f"{s * 1e6:.1f} µs" if s < 1e-3 else f"{s * 1e3:.1f} ms"

    rows = []
    append_ratio = t("BM_Append/large_3_5GiB") / t("BM_Append/small_1KiB")
    update_ratio = t("BM_Update/large_3_5GiB") / t("BM_Update/small_1KiB")
    rows.append(("Stamp 3.5 GiB vs 1 KiB WAV, append", "≤ 1.5",
                 f"{fmt_t(t('BM_Append/large_3_5GiB'))} vs {fmt_t(t('BM_Append/small_1KiB'))}: "
                 f"**{append_ratio:.2f}**", append_ratio <= 1.5))
    rows.append(("Stamp 3.5 GiB vs 1 KiB WAV, update in place", "≤ 1.5",
                 f"{fmt_t(t('BM_Update/large_3_5GiB'))} vs {fmt_t(t('BM_Update/small_1KiB'))}: "
                 f"**{update_ratio:.2f}**", update_ratio <= 1.5))
    for kind in ("append", "update"):
        fps = FLAT_FILES / cli[f"{kind}_s"]
        inproc = gb[f"BM_StampFolder/{kind}_10k"]["items_per_second"]
        per_file, file_calls = cli[kind]["per_file"], cli[kind]["file_calls"]
        by_call = ", ".join(f"{k} {v:g}" for k, v in cli[kind]["by_call"].items())
        rows.append((f"10,000 files, {'append' if kind == 'append' else 'update in place'}: system calls per file",
                     "≤ 8", f"**{file_calls:g}** on the file; {per_file:.4f} with the folder's listing ({by_call})",
                     file_calls <= 8))
        rows.append((f"10,000 files, {'append' if kind == 'append' else 'update in place'}: files per second",
                     "(reported)", f"{fps:,.0f}/s by beatstamp-cli; {inproc:,.0f}/s in process", True))
    search_ratio = t("BM_SearchProgram") / t("BM_FindProgram")
    rows.append(("Search 100,000 files in 1,000 folders vs `find -iname '*.wav'`", "≤ 1.2",
                 f"{fmt_t(t('BM_SearchProgram'))} vs {fmt_t(t('BM_FindProgram'))}: **{search_ratio:.2f}** "
                 f"(search alone, in process: {fmt_t(t('BM_SearchInProcess'))})", search_ratio <= 1.2))
    if lst:
        names = sorted(lst)
        sel = next(n for n in names if "Select" in n)
        alone = next(n for n in names if "Search" in n)
        r = seconds(lst[sel]) / seconds(lst[alone])
        rows.append(("Window: select the folder until lvWaves shows it vs search alone", "≤ 1.5",
                     f"{fmt_t(seconds(lst[sel]))} vs {fmt_t(seconds(lst[alone]))}: **{r:.2f}**", r <= 1.5))
    else:
        rows.append(("Window: select the folder until lvWaves shows it vs search alone", "≤ 1.5",
                     "not measured: bench_wave_list was not built", False))
    rows.append(("Peak RSS of `beatstamp-cli stamp -r` over the 100,000-file tree", "≤ 64 MiB",
                 f"**{rss:.1f} MiB**", rss <= 64))

    print()
    print("| Measure | Goal | Measured | Met |")
    print("|---|---|---|---|")
    for name, goal, measured, met in rows:
        print(f"| {name} | {goal} | {measured} | {'yes' if met else 'NO'} |")
    print()
    print("Fixed start-up calls of beatstamp-cli (a run over an empty folder):", cli["base"].get("total"))


if __name__ == "__main__":
    main()
