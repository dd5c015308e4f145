#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Scores the values worked out from the sound against a set's truth.csv.

Runs the command that takes every value from the sound, as a dry run,
    beatstamp-cli stamp --dry-run --loop --beats auto --tempo audio --note audio DIR
and reports, per kind and maker: beat counts right (loops), root notes right
(pitched material), "no clear pitch" for unpitched material, the confusions
(half or double tempo, other ratios, fifths, relative major and minor), and
the cost as the audio's length over the processor time the run took.

    evaluate.py CLI DIR [--show]
"""
import argparse
import collections
import csv
import os
import re
import resource
import subprocess
import wave

# How each maker's loops were played.
SORT = {"human": "played", "kit": "recorded drums, played"}
NOTE = {n: i for i, n in enumerate(["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"])}


def audio_seconds(path):
    with wave.open(path) as w:
        return w.getnframes() / w.getframerate()


def length_of(path):
    # wave cannot open float or extensible files; sox's soxi can.
    try:
        return audio_seconds(path)
    except Exception:
        return float(subprocess.run(["soxi", "-D", path], check=True, stdout=subprocess.PIPE, text=True).stdout)


def beat_confusion(got, want):
    if got is None:
        return "no clear tempo"
    if got == want:
        return "right"
    r = got / want
    for ratio, name in ((2, "double"), (0.5, "half"), (1.5, "3/2"), (2 / 3, "2/3"), (4, "4x"), (0.25, "1/4")):
        if abs(r - ratio) < 1e-9:
            return name
    return "off by %+d" % (got - want) if abs(got - want) <= 2 else "other"


def note_confusion(got, want, minor):
    if got is None:
        return "no clear pitch"
    d = (got - want) % 12
    if d == 0:
        return "right"
    if d == 7:
        return "fifth above"
    if d == 5:
        return "fifth below"
    if minor == "1" and d == 3:
        return "relative major"
    if minor == "0" and d == 9:
        return "relative minor"
    return "other (%+d)" % (d if d <= 6 else d - 12)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("cli")
    ap.add_argument("dir")
    ap.add_argument("--show", action="store_true", help="every file's line")
    args = ap.parse_args()
    with open(os.path.join(args.dir, "truth.csv")) as f:
        truth = {row["file"]: row for row in csv.DictReader(f)}

    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    run = subprocess.run([args.cli, "stamp", "--dry-run", "--loop", "--beats", "auto", "--tempo", "audio", "--note",
                          "audio", args.dir], stdout=subprocess.PIPE, text=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)

    found = {}
    for line in run.stdout.splitlines():
        m = re.search(r"/(take_\d+\.wav)(.*)$", line)
        if not m:
            continue
        rest = m.group(2)
        beats = note = None
        v = re.search(r"\(would append: loop, (\d+) beats?, ([^)]+)\)", rest)
        if v:
            beats = int(v.group(1))
            note = NOTE.get(v.group(2))
        found[m.group(1)] = (beats, note, rest)

    notes_only = {}
    if any(f[0] is None for f in found.values()):
        # Files left for their tempo still have a root note to judge.
        again = subprocess.run([args.cli, "stamp", "--dry-run", "--loop", "--beats", "1", "--note", "audio",
                                args.dir], stdout=subprocess.PIPE, text=True)
        for line in again.stdout.splitlines():
            m = re.search(r"/(take_\d+\.wav).*\(would append: loop, 1 beat, ([^)]+)\)", line)
            if m:
                notes_only[m.group(1)] = NOTE.get(m.group(2))

    seconds = sum(length_of(os.path.join(args.dir, name)) for name in truth)
    beat_table = collections.defaultdict(collections.Counter)
    note_table = collections.defaultdict(collections.Counter)
    for name, row in sorted(truth.items()):
        beats, note, rest = found.get(name, (None, None, "(no line)"))
        if name in notes_only:
            note = notes_only[name]
        group = row["maker"] + " " + row["kind"]
        if row["beats"]:
            kind = beat_confusion(beats, int(row["beats"]))
            beat_table[group][kind] += 1
            beat_table["all loops"][kind] += 1
            beat_table["all loops, " + SORT.get(row["maker"], "on the grid")][kind] += 1
        if row["root"]:
            kind = note_confusion(note, NOTE[row["root"]], row["minor"])
            note_table[group][kind] += 1
            note_table["all pitched" if "one-shot" in row["kind"] else "all tonal loops"][kind] += 1
            if "one-shot" not in row["kind"]:
                note_table["all tonal loops, " + SORT.get(row["maker"], "on the grid")][kind] += 1
        elif "unpitched" in row["kind"] or "drums" in row["kind"]:
            # Right here is "no clear pitch".
            kind = "right" if note is None else "a note"
            note_table[group + " (none wanted)"][kind] += 1
        if args.show:
            print("%s %-22s beats %-3s %-4s root %-3s%s" % (name, group, row["beats"], row["bpm"], row["root"],
                                                           rest))

    def report(title, table, right):
        print("\n" + title)
        for group in sorted(table):
            counts = table[group]
            total = sum(counts.values())
            others = ", ".join("%s %d" % (k, v) for k, v in counts.most_common() if k != right)
            print("  %-42s %3d/%-3d %5.1f%%  %s" % (group, counts[right], total, 100.0 * counts[right] / total,
                                                 others))

    report("Beat count (loops)", beat_table, "right")
    report("Root note", note_table, "right")
    print("  (none wanted: drums and unpitched hits, where \"right\" is no clear pitch)\n")
    print("Cost: %.1f s of audio in %.2f s of processor time: %.0fx real time (one core, decoding included)" %
          (seconds, cpu, seconds / cpu if cpu > 0 else float("inf")))


if __name__ == "__main__":
    main()
