#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Stamps a large batch of WAV files through beatstamp-cli and checks it.

Valid files of every sample format sox writes into WAV are mixed with
damaged ones. Afterwards the changed and unchanged files must be exactly the
planted ones, each with the reason planted, and a checksum of every data
chunk must be what it was before: not one byte of audio may change.
"""

import hashlib
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

BODY = bytes.fromhex("160000004500000000000000080000000000000000000000")  # loop, 8 beats, A
STAMP_ARGS = ["stamp", "-r", "--loop", "--beats", "8", "--note", "A"]

# sox options for the output file; each makes one valid template.
SOX_FORMATS = [
    ("u8-mono", "-r 8000 -c 1 -b 8 -e unsigned-integer", "0.02"),
    ("u8-mono-odd", "-r 11025 -c 1 -b 8 -e unsigned-integer", "201s"),
    ("s16-mono", "-r 22050 -c 1 -b 16 -e signed-integer", "0.02"),
    ("s16-stereo", "-r 44100 -c 2 -b 16 -e signed-integer", "0.02"),
    ("s16-6ch", "-r 48000 -c 6 -b 16 -e signed-integer", "0.01"),
    ("s24-stereo", "-r 48000 -c 2 -b 24 -e signed-integer", "0.02"),
    ("s24-mono-odd", "-r 44100 -c 1 -b 24 -e signed-integer", "101s"),
    ("s32-mono", "-r 96000 -c 1 -b 32 -e signed-integer", "0.01"),
    ("f32-stereo", "-r 44100 -c 2 -b 32 -e floating-point", "0.02"),
    ("f64-mono", "-r 22050 -c 1 -b 64 -e floating-point", "0.02"),
    ("mu-law", "-r 8000 -c 1 -e mu-law", "0.05"),
    ("a-law", "-r 8000 -c 2 -e a-law", "0.05"),
    ("ima-adpcm", "-r 22050 -c 1 -e ima-adpcm", "0.05"),
    ("ms-adpcm", "-r 22050 -c 2 -e ms-adpcm", "0.05"),
    ("gsm", "-r 8000 -c 1 -e gsm-full-rate", "0.1"),
    ("wavpcm-s16-4ch", "-t wavpcm -r 32000 -c 4 -b 16 -e signed-integer", "0.01"),
    ("s16-comment", "--comment beatstamp -r 16000 -c 1 -b 16 -e signed-integer", "0.02"),
]


def le32(b, at):
    return struct.unpack_from("<I", b, at)[0]


def chunks(b):
    """(id, offset of the header, size) of each whole chunk inside the form."""
    out = []
    if len(b) < 12 or b[:4] != b"RIFF" or b[8:12] != b"WAVE":
        return out
    end = min(8 + le32(b, 4), len(b))
    at = 12
    while at + 8 <= end:
        size = le32(b, at + 4)
        if at + 8 + size > end:
            break
        out.append((b[at:at + 4], at, size))
        at += 8 + size + (size & 1)
    return out


def data_range(b):
    """Where the audio is: the first "data" chunk after "fmt "."""
    seen_fmt = False
    for cid, at, size in chunks(b):
        if cid == b"fmt ":
            seen_fmt = True
        elif cid == b"data" and seen_fmt:
            return at + 8, at + 8 + size
    return None


def with_size(b):
    b = bytearray(b)
    struct.pack_into("<I", b, 4, len(b) - 8)
    return bytes(b)


def chunk(cid, data):
    return cid + struct.pack("<I", len(data)) + data + (b"\0" if len(data) & 1 else b"")


def make_templates(work):
    """name -> (bytes, expected): expected is "appended", "updated" or a reason."""
    valid = {}
    for name, options, length in SOX_FORMATS:
        path = os.path.join(work, name + ".wav")
        cmd = ["sox", "-n"] + options.split() + [path, "synth", length, "sine", "440"]
        r = subprocess.run(cmd, capture_output=True)
        if r.returncode != 0 or not os.path.exists(path):
            print("sox cannot write %s: %s" % (name, r.stderr.decode(errors="replace").strip()))
            continue
        b = open(path, "rb").read()
        if not data_range(b):
            sys.exit("sox wrote %s without a data chunk we can find" % name)
        valid[name] = b
    if len(valid) < 10:
        sys.exit("sox wrote only %d formats" % len(valid))

    t = {name: (b, "appended") for name, b in valid.items()}
    bases = list(valid.items())
    for i, (name, b) in enumerate(bases):
        start, end = data_range(b)
        # Valid files in the other states the writer handles.
        if i % 3 == 0:
            t[name + "+acid"] = (with_size(b + chunk(b"acid", bytes(range(24)))), "updated")
        if i % 3 == 1:
            t[name + "+acid40"] = (with_size(b + chunk(b"acid", bytes(40))), "updated")
        if i % 4 == 0:
            t[name + "+stranded"] = (b + chunk(b"acid", bytes(24)), "appended")
        # Damaged ones.
        t[name + "/cut-audio"] = (b[:(start + end) // 2], "truncated")
        if i % 2 == 0:
            t[name + "/extra"] = (b + b"\x01\x02\x03\x04\x05\x06\x07", "extra data after the form")
            t[name + "/small-acid"] = (with_size(b + chunk(b"acid", bytes(20))), "acid chunk too small")
        if i % 2 == 1:
            t[name + "/rifx"] = (b"RIFX" + b[4:], "not a RIFF WAVE file")
            big = bytearray(b)
            struct.pack_into("<I", big, start - 4, 0x7FFFFFF0)
            t[name + "/data-too-long"] = (bytes(big), "damaged chunk")
    plain = valid[bases[0][0]]
    t["cut-header"] = (plain[:30], "truncated")
    t["form-avi"] = (plain[:8] + b"AVI " + plain[12:], "not a RIFF WAVE file")
    t["rf64"] = (b"RF64" + plain[4:], "not a RIFF WAVE file")
    t["empty"] = (b"", "not a RIFF WAVE file")
    t["text"] = (b"this is not audio\n" * 20, "not a RIFF WAVE file")
    # A sound fmt chunk (PCM, mono, 8 kHz, 16-bit): only the data is missing.
    sound_fmt = struct.pack("<HHIIHH", 1, 1, 8000, 16000, 2, 16)
    t["no-data"] = (with_size(b"RIFF\0\0\0\0WAVE" + chunk(b"fmt ", sound_fmt)), "no data chunk")
    # A fmt chunk of zeros: no rate, no frame size; no reader can play it.
    t["fmt-zero"] = (with_size(b"RIFF\0\0\0\0WAVE" + chunk(b"fmt ", bytes(16)) + chunk(b"data", bytes(4))),
                     "damaged fmt chunk")
    t["no-fmt"] = (with_size(b"RIFF\0\0\0\0WAVE" + chunk(b"data", bytes(100))), "no fmt chunk")
    return t


def expected_after(before, expected):
    if expected == "appended":
        walk = chunks(before)
        form_end = 8 + le32(before, 4)
        if len(before) > form_end + 1:  # a stranded chunk: adopted
            return with_size(before[:-24] + BODY)
        last_id, last_at, last_size = walk[-1]
        pad = b"\0" if last_size & 1 and last_at + 8 + last_size == len(before) else b""
        return with_size(before + pad + chunk(b"acid", BODY))
    if expected == "updated":
        # The last "acid" chunk after the audio, the one loop software reads.
        at = [at for cid, at, size in chunks(before) if cid == b"acid" and at > data_range(before)[0]][-1]
        return before[:at + 8] + BODY + before[at + 32:]
    return before


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: stress.py BEATSTAMP_CLI [FILE_COUNT]")
    cli = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    work = tempfile.mkdtemp(prefix="beatstamp-stress-")
    try:
        templates = make_templates(work)
        names = sorted(templates)
        batch = os.path.join(work, "batch")
        plan = {}
        for i in range(count):
            name = names[i % len(names)]
            folder = os.path.join(batch, "d%02d" % (i // 1000))
            if i % 1000 == 0:
                os.makedirs(folder)
            path = os.path.join(folder, "f%05d.wav" % i)
            with open(path, "wb") as f:
                f.write(templates[name][0])
            plan[path] = name

        # Checksums of every data chunk as it is on disk now.
        before_sums = {}
        for path in plan:
            b = open(path, "rb").read()
            r = data_range(b)
            before_sums[path] = (r, hashlib.sha256(b[r[0]:r[1]] if r else b).hexdigest())

        started = time.monotonic()
        run = subprocess.run([cli] + STAMP_ARGS + [batch], capture_output=True)
        seconds = time.monotonic() - started
        if run.returncode not in (0, 1):
            sys.exit("beatstamp-cli failed (%d): %s" % (run.returncode, run.stderr.decode(errors="replace")))

        reported = {}
        for line in run.stdout.decode("utf-8", "surrogateescape").splitlines():
            number, _, rest = line.partition(": \t")
            # A stamp that completed one of ours cut short says so; it is a change.
            completed = " (completed an interrupted stamp)"
            if rest.endswith(completed):
                rest = rest[: -len(completed)]
            path, mark, reason = rest.partition(" (not changed: ")
            if not mark:
                path, mark, reason = rest.partition(" (failed: ")
                if mark:
                    sys.exit("a write failed: " + line)
            reported[path] = reason[:-1] if mark else None

        problems = []
        changed = unchanged = audio_changed = 0
        for path, name in plan.items():
            before, expected = templates[name]
            if path not in reported:
                problems.append("%s (%s) not reported" % (path, name))
                continue
            reason = reported[path]
            if reason is None:
                changed += 1
                if expected not in ("appended", "updated"):
                    problems.append("%s (%s) changed, planted: %s" % (path, name, expected))
            else:
                unchanged += 1
                if reason != expected:
                    problems.append("%s (%s) not changed: %s, planted: %s" % (path, name, reason, expected))
            after = open(path, "rb").read()
            r, digest = before_sums[path]
            if r:
                audio = after[r[0]:r[1]]
                if hashlib.sha256(audio).hexdigest() != digest:
                    old = before[r[0]:r[1]]
                    audio_changed += sum(1 for x, y in zip(old, audio) if x != y) + abs(len(old) - len(audio))
            elif hashlib.sha256(after).hexdigest() != digest:
                problems.append("%s (%s): a file without audio changed" % (path, name))
            if after != expected_after(before, expected):
                problems.append("%s (%s): bytes are not what the stamp should leave" % (path, name))
        if len(reported) != count:
            problems.append("%d lines reported for %d files" % (len(reported), count))

        planted_changed = sum(1 for n in plan.values() if templates[n][1] in ("appended", "updated"))
        kinds = len([n for n in templates if templates[n][1] in ("appended", "updated")])
        formats = len([n for n in templates if "/" not in n and "+" not in n and templates[n][1] == "appended"])
        print("stress: %d files from %d templates (%d valid, %d damaged; %d sox formats), stamped in %.2f s"
              % (count, len(templates), kinds, len(templates) - kinds,
                 formats, seconds))
        print("stress: changed %d (planted %d), not changed %d (planted %d), exit status %d"
              % (changed, planted_changed, unchanged, count - planted_changed, run.returncode))
        print("stress: bytes of audio changed: %d" % audio_changed)
        for p in problems[:20]:
            print("  " + p)
        if problems or audio_changed or changed != planted_changed:
            print("stress: FAILED, %d problems" % len(problems))
            return 1
        print("stress: passed")
        return 0
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
