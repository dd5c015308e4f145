#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Makes the evaluation set for the values worked out from the sound.

Loops at known tempos and lengths (drum patterns, bass lines, chords, full
mixes) and one-shots at known notes (and unpitched hits), named take_NNN.wav
so that no name says anything; what each one is goes to truth.csv beside
them. Two makers:

- synth: sox's synthesiser (sine, pluck, sawtooth, noise), placed on the
  grid here;
- gm: the same patterns played by fluidsynth through the General MIDI
  sound font Debian ships (fluid-soundfont-gm): sampled drums, basses,
  pianos, organs and strings. Used when both are installed.
- human: loops played as by hand through the same sound font: swung or
  straight, every note up to about 10 ms off the grid, velocities that vary,
  and cut up to 30 ms off the first beat.
- kit: drum loops and mixes played as by hand with recorded drums: the
  kicks, snares and hats of the kits Debian's hydrogen-drumkits ships
  (acoustic kits, breaks and electronic kits, sampled at several
  strengths), under bass and chords from the sound font. Used when that
  package is installed.

    make_set.py OUT_DIR [--seed N] [--count N]
"""
import argparse
import array
import csv
import os
import random
import re
import shutil
import struct
import subprocess
import sys

RATE = 44100
NOTE_NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
SOUND_FONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2"

MAJOR = [0, 2, 4, 5, 7, 9, 11]
MINOR = [0, 2, 3, 5, 7, 8, 10]


def sox_raw(args):
    """Runs sox with a null input and returns its mono float samples."""
    out = subprocess.run(["sox", "-n", "-t", "f32", "-r", str(RATE), "-c", "1", "-"] + args,
                         check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
    samples = array.array("f")
    samples.frombytes(out)
    return samples


def freq(midi):
    return 440.0 * 2 ** ((midi - 69) / 12.0)


def place(buf, sound, at, gain=1.0):
    n = min(len(sound), len(buf) - at)
    for i in range(max(n, 0)):
        buf[at + i] += sound[i] * gain


def write_wav(path, samples, rate=RATE, bits=16, channels=2):
    """Writes through sox, a little below full scale."""
    peak = max(1e-9, max(abs(v) for v in samples))
    scaled = array.array("f", (v * 0.7 / peak for v in samples))
    encoding = "floating-point" if bits == 32 else "signed-integer"
    command = ["sox", "-t", "f32", "-r", str(RATE), "-c", "1", "-", "-r", str(rate), "-b", str(bits), "-e", encoding,
               path]
    if channels == 2:
        command += ["remix", "1", "1"]
    subprocess.run(command, input=scaled.tobytes(), check=True, stderr=subprocess.DEVNULL)


# ---- synth sounds ----

class Synth:
    def __init__(self):
        self.cache = {}

    def get(self, key, args):
        if key not in self.cache:
            self.cache[key] = sox_raw(args)
        return self.cache[key]

    def kick(self):
        return self.get("kick", ["synth", "0.3", "sine", "150:45", "fade", "0", "0.3", "0.25", "gain", "-3"])

    def snare(self):
        return self.get("snare", ["synth", "0.18", "noise", "synth", "0.18", "sine", "mix", "190",
                                  "fade", "0", "0.18", "0.16", "gain", "-6"])

    def hat(self, open_=False):
        length = "0.25" if open_ else "0.05"
        return self.get("hat" + length, ["synth", length, "noise", "highpass", "7000", "fade", "0", length, length,
                                         "gain", "-12"])

    def clap(self):
        return self.get("clap", ["synth", "0.12", "noise", "bandpass", "1200", "800", "fade", "0", "0.12", "0.1"])

    def bass(self, midi, seconds):
        key = ("bass", midi, round(seconds, 3))
        return self.get(key, ["synth", "%.4f" % seconds, "square", "%.3f" % freq(midi), "lowpass", "600",
                              "fade", "0.005", "%.4f" % seconds, "0.05", "gain", "-8"])

    def pluck(self, midi, seconds):
        return self.get(("pluck", midi, round(seconds, 3)),
                        ["synth", "%.4f" % seconds, "pluck", "%.3f" % freq(midi), "gain", "-6"])

    def chord(self, midis, seconds):
        tones = []
        for m in midis:
            tones += ["sawtooth", "%.3f" % freq(m)]
        return self.get(("chord", tuple(midis), round(seconds, 3)),
                        ["synth", "%.4f" % seconds] + tones + ["remix", "-", "lowpass", "2500",
                                                              "fade", "0.02", "%.4f" % seconds, "0.05", "gain", "-6"])


# Drum patterns on a sixteenth grid over one bar: (step, instrument).
DRUM_PATTERNS = {
    "rock": [(0, "K"), (8, "K"), (4, "S"), (12, "S")] + [(i, "H") for i in range(0, 16, 2)],
    "house": [(0, "K"), (4, "K"), (8, "K"), (12, "K"), (4, "C"), (12, "C")] + [(i, "O") for i in (2, 6, 10, 14)],
    "hiphop": [(0, "K"), (7, "K"), (10, "K"), (4, "S"), (12, "S")] + [(i, "H") for i in range(0, 16, 2)],
    "break": [(0, "K"), (10, "K"), (4, "S"), (7, "S"), (12, "S"), (15, "S")] + [(i, "H") for i in range(0, 16, 2)],
    "halftime": [(0, "K"), (10, "K"), (8, "S")] + [(i, "H") for i in range(0, 16, 2)],
    "sixteenths": [(0, "K"), (6, "K"), (8, "K"), (4, "S"), (12, "S")] + [(i, "H") for i in range(16)],
}


def drum_events(pattern, bars):
    return [(bar * 16 + step, inst) for bar in range(bars) for step, inst in DRUM_PATTERNS[pattern]]


def progression(tonic, minor, bars):
    """Chords of a loop, one a bar: roots as scale degrees."""
    scale = MINOR if minor else MAJOR
    degrees = random.choice([[0, 5, 3, 4], [0, 3, 4, 0], [0, 4, 5, 3], [0, 5, 6, 4]] if minor else
                            [[0, 4, 5, 3], [0, 3, 4, 0], [0, 5, 3, 4], [0, 3, 0, 4]])
    chords = []
    for bar in range(bars):
        d = degrees[bar % len(degrees)]
        chord = [scale[(d + k) % 7] + 12 * ((d + k) // 7) for k in (0, 2, 4)]
        chords.append([60 + tonic - 12 + c for c in chord])
    return chords


def bass_line(tonic, minor, bars):
    scale = MINOR if minor else MAJOR
    notes = []  # (step, length in steps, midi)
    for bar, chord in enumerate(progression(tonic, minor, bars)):
        root = chord[0] - 24 if chord[0] - 24 >= 28 else chord[0] - 12
        for step in (0, 4, 8, 12):
            pitch = root if step != 12 or random.random() < 0.6 else root + 7
            notes.append((bar * 16 + step, 3, pitch))
    return notes


def synth_loop(s, kind, bpm, beats, tonic, minor, pattern):
    step = 60.0 / bpm / 4 * RATE
    total = int(round(beats * 60.0 / bpm * RATE))
    buf = array.array("f", bytes(4 * total))
    bars = max(1, beats // 4)
    if kind in ("drums", "mix"):
        sounds = {"K": s.kick(), "S": s.snare(), "H": s.hat(), "O": s.hat(True), "C": s.clap()}
        for at, inst in drum_events(pattern, bars):
            if at < beats * 4:
                place(buf, sounds[inst], int(round(at * step)), 0.6 if inst in "HO" else 1.0)
    if kind in ("bass", "mix"):
        for at, length, midi in bass_line(tonic, minor, bars):
            if at < beats * 4:
                place(buf, s.bass(midi, length * step / RATE), int(round(at * step)), 0.8)
    if kind in ("chords", "mix"):
        for bar, chord in enumerate(progression(tonic, minor, bars)):
            if kind == "chords" and random.random() < 0.5:
                # stabs on the beats rather than held
                for beat in range(4):
                    place(buf, s.chord(chord, step * 3 / RATE), int(round((bar * 16 + beat * 4) * step)), 0.7)
            else:
                place(buf, s.chord(chord, 16 * step / RATE), int(round(bar * 16 * step)), 0.5)
    return buf


# ---- General MIDI through fluidsynth ----

def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F))
        n >>= 7
    return bytes(out)


def write_midi(path, bpm, events):
    """events: (tick, channel, program or None, note, velocity, length in ticks); 480 ticks a beat."""
    msgs = []
    programs = {}
    for tick, ch, program, note, vel, length in events:
        if program is not None and programs.get(ch) != program:
            programs[ch] = program
            msgs.append((0, 0, bytes([0xC0 | ch, program])))
        msgs.append((tick, 2, bytes([0x90 | ch, note, vel])))
        msgs.append((tick + length, 1, bytes([0x80 | ch, note, 0])))
    msgs.sort(key=lambda m: (m[0], m[1]))
    track = bytearray()
    tempo = int(round(60_000_000 / bpm))
    track += b"\x00\xff\x51\x03" + tempo.to_bytes(3, "big")
    last = 0
    for tick, _, data in msgs:
        track += vlq(tick - last) + data
        last = tick
    track += b"\x00\xff\x2f\x00"
    with open(path, "wb") as f:
        f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480))
        f.write(b"MTrk" + struct.pack(">I", len(track)) + track)


GM_DRUMS = {"K": 36, "S": 38, "H": 42, "O": 46, "C": 39}

# ---- recorded drums from hydrogen-drumkits ----

DRUMKITS = "/usr/share/hydrogen/data/drumkits"
# Each kit's samples by the names their makers gave them; a clap is played on
# the snare and an open hat, where a kit has none, on the closed one.
KIT_ROLES = {"K": r"kick|bassdrum|(^|_)bd[_0-9]", "S": r"snare|(^|_)sd[_0-9]",
             "H": r"(hat|hh).*(cl|closed)|closed.?h|^hh_?\d", "O": r"(hat|hh).*op|open.?h"}


def drum_kits():
    kits = []
    if not os.path.isdir(DRUMKITS):
        return kits
    for kit in sorted(os.listdir(DRUMKITS)):
        folder = os.path.join(DRUMKITS, kit)
        if not os.path.isdir(folder):
            continue
        files = [f for f in sorted(os.listdir(folder)) if f.lower().endswith((".wav", ".flac", ".aiff"))]
        roles = {role: [os.path.join(folder, f) for f in files if re.search(pattern, f, re.I) and
                        not re.search(r"rim|flam|roll|side|stick", f, re.I)]
                 for role, pattern in KIT_ROLES.items()}
        if roles["K"] and roles["S"] and roles["H"]:
            roles["O"] = roles["O"] or roles["H"]
            roles["C"] = roles["S"]
            kits.append(roles)
    return kits


class Kit:
    def __init__(self):
        self.cache = {}

    def sample(self, path):
        if path not in self.cache:
            # A second is the whole of a hit that matters here, and keeps
            # the placing quick.
            out = subprocess.run(["sox", path, "-t", "f32", "-r", str(RATE), "-c", "1", "-", "trim", "0", "1",
                                  "fade", "0", "1", "0.05"], check=True,
                                 stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
            samples = array.array("f")
            samples.frombytes(out)
            self.cache[path] = samples
        return self.cache[path]


def kit_loop(kit, roles, kind, bpm, beats, tonic, minor, pattern, tmp):
    """Recorded drums played as by hand; in a mix, over bass and chords from
    the sound font. The loop is cut as a played one is."""
    total = int(round(beats * 60.0 / bpm * RATE))
    q = 120
    events = [(at * q, 9, None, inst, 100 if inst in "KS" else 70, q) for at, inst in
              drum_events(pattern, max(1, beats // 4)) if at < beats * 4]
    buf = array.array("f", bytes(4 * total))
    if kind == "mix":
        buf = gm_loop("band", bpm, beats, tonic, minor, pattern, tmp)
    for tick, _, _, inst, vel, _ in humanize(events, bpm, q):
        sound = kit.sample(random.choice(roles[inst]))
        place(buf, sound, int(round(tick / 480.0 * 60.0 / bpm * RATE)), (vel / 100.0) * (0.5 if inst in "HO" else 1.0))
    shift = int(random.uniform(-0.03, 0.03) * RATE)
    return buf[shift:] + buf[:shift]


def gm_render(mid, seconds, tmp):
    wav = os.path.join(tmp, "render.wav")
    subprocess.run(["fluidsynth", "-ni", "-q", "-g", "0.6", "-r", str(RATE), "-F", wav, SOUND_FONT, mid],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    out = subprocess.run(["sox", wav, "-t", "f32", "-c", "1", "-", "remix", "-", "trim", "0",
                          "%ds" % int(round(seconds * RATE))], check=True, stdout=subprocess.PIPE).stdout
    samples = array.array("f")
    samples.frombytes(out)
    total = int(round(seconds * RATE))
    if len(samples) < total:
        samples.extend([0.0] * (total - len(samples)))
    return samples


def gm_loop(kind, bpm, beats, tonic, minor, pattern, tmp, human=False):
    bars = max(1, beats // 4)
    ev = []
    q = 120  # ticks a sixteenth
    if kind in ("drums", "mix"):
        for at, inst in drum_events(pattern, bars):
            if at < beats * 4:
                ev.append((at * q, 9, None, GM_DRUMS[inst], 100 if inst in "KS" else 70, q))
    if kind in ("bass", "mix", "band"):
        program = random.choice([33, 34, 38])  # finger, pick, synth bass
        for at, length, midi in bass_line(tonic, minor, bars):
            if at < beats * 4:
                ev.append((at * q, 1, program, midi, 100, length * q))
    if kind in ("chords", "mix", "band"):
        program = random.choice([0, 4, 16, 48, 89])  # piano, e-piano, organ, strings, pad
        stabs = random.random() < 0.5  # on the beats rather than held
        for bar, chord in enumerate(progression(tonic, minor, bars)):
            for beat in range(4 if stabs else 1):
                for m in chord:
                    ev.append(((bar * 16 + beat * 4) * q, 2, program, m, 80, (3 if stabs else 16) * q - 10))
    if human:
        ev = humanize(ev, bpm, q)
    mid = os.path.join(tmp, "loop.mid")
    write_midi(mid, bpm, ev)
    samples = gm_render(mid, beats * 60.0 / bpm, tmp)
    if human:
        # Cut from a longer take: the loop starts up to 30 ms before or after
        # its first beat, and what rings past its end sounds at its start.
        shift = int(random.uniform(-0.03, 0.03) * RATE)
        samples = samples[shift:] + samples[:shift]
    return samples


def humanize(events, bpm, q):
    """As a player would: the off sixteenths swung or not, every note up to
    about 10 ms early or late, velocities that vary."""
    swing = random.choice([0.0, 0.0, 0.15, 0.25, 0.33]) * q
    ticks_a_ms = 480 * bpm / 60000.0
    out = []
    for tick, ch, program, note, vel, length in events:
        if (tick // q) % 2 == 1:
            tick += swing
        tick = max(0, int(round(tick + random.gauss(0.0, 5.0) * ticks_a_ms)))
        vel = max(30, min(127, int(vel * random.uniform(0.6, 1.15))))
        out.append((tick, ch, program, note, vel, length))
    return out


def gm_shot(program, midi, tmp, drum=False):
    mid = os.path.join(tmp, "shot.mid")
    write_midi(mid, 120, [(0, 9 if drum else 0, None if drum else program, midi, 100, 480)])
    return gm_render(mid, 1.5, tmp)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--count", type=int, default=10, help="files of each kind and maker")
    ap.add_argument("--no-human", dest="human", action="store_false",
                    help="without the played loops (swing, timing, velocities, cut off the beat)")
    ap.add_argument("--no-kit", dest="kit", action="store_false", help="without the loops of recorded drums")
    args = ap.parse_args()
    random.seed(args.seed)
    os.makedirs(args.out, exist_ok=True)
    tmp = os.path.join(args.out, ".tmp")
    os.makedirs(tmp, exist_ok=True)
    makers = ["synth"]
    if shutil.which("fluidsynth") and os.path.exists(SOUND_FONT):
        makers.append("gm")
    else:
        print("fluidsynth or fluid-soundfont-gm missing: synthesised sounds only", file=sys.stderr)
    s = Synth()
    rows = []
    number = 0

    def emit(samples, row, rate=RATE, bits=16, channels=2):
        nonlocal number
        number += 1
        name = "take_%03d.wav" % number
        write_wav(os.path.join(args.out, name), samples, rate, bits, channels)
        row["file"] = name
        rows.append(row)

    if "gm" in makers and args.human:
        makers.append("human")
    kits = drum_kits() if "gm" in makers and args.kit else []
    if kits:
        makers.append("kit")
    elif "gm" in makers and args.kit:
        print("hydrogen-drumkits missing: no loops of recorded drums", file=sys.stderr)
    kit = Kit()
    for maker in makers:
        if maker in ("human", "kit"):
            # Drawn apart from the others, so that the other makers' files
            # stay what they were without these.
            random.seed(args.seed * 7919 + (1 if maker == "human" else 2))
        for kind in ("drums", "mix") if maker == "kit" else ("drums", "bass", "chords", "mix"):
            for _ in range(args.count):
                bpm = random.choice([70, 75, 80, 85, 88, 90, 92, 95, 98, 100, 105, 110, 115, 120, 122, 124, 125,
                                     126, 128, 130, 135, 140, 145, 150, 160, 170, 174])
                beats = random.choice([4, 8, 8, 16, 16, 32] if bpm < 150 else [8, 16, 16, 32])
                pattern = random.choice(list(DRUM_PATTERNS))
                if bpm > 160:
                    pattern = "halftime" if kind != "drums" or random.random() < 0.5 else "break"
                tonic = random.randrange(12)
                minor = random.random() < 0.5
                if maker == "synth":
                    samples = synth_loop(s, kind, bpm, beats, tonic, minor, pattern)
                elif maker == "kit":
                    samples = kit_loop(kit, random.choice(kits), kind, bpm, beats, tonic, minor, pattern, tmp)
                else:
                    samples = gm_loop(kind, bpm, beats, tonic, minor, pattern, tmp, maker == "human")
                rate, bits = random.choice([(44100, 16), (44100, 16), (44100, 24), (48000, 24), (44100, 32)])
                emit(samples, {"maker": maker, "kind": kind + " loop", "beats": beats, "bpm": bpm,
                               "root": "" if kind == "drums" else NOTE_NAMES[tonic], "minor": int(minor),
                               "detail": pattern}, rate, bits)
        if maker in ("human", "kit"):
            continue
        # One-shots: pitched at a known note, and unpitched hits.
        for _ in range(args.count * 2):
            midi = random.randrange(33, 76)
            if maker == "synth":
                sort = random.choice(["pluck", "bass", "stab"])
                if sort == "pluck":
                    samples = s.pluck(midi, 1.0)
                elif sort == "bass":
                    samples = s.bass(min(midi, 52), 0.8)
                    midi = min(midi, 52)
                else:
                    samples = s.chord([midi, midi + 12], 0.6)
            else:
                sort = random.choice(["piano", "bass", "guitar", "brass", "synth lead", "organ"])
                program = {"piano": 0, "bass": 33, "guitar": 25, "brass": 61, "synth lead": 81, "organ": 16}[sort]
                if sort == "bass":
                    midi = min(midi, 55)
                samples = gm_shot(program, midi, tmp)
            emit(samples, {"maker": maker, "kind": "pitched one-shot", "beats": "", "bpm": "",
                           "root": NOTE_NAMES[midi % 12], "minor": "", "detail": sort}, channels=random.choice([1, 2]))
        for _ in range(args.count):
            if maker == "synth":
                sort = random.choice(["kick", "snare", "hat", "clap"])
                samples = {"kick": s.kick, "snare": s.snare, "hat": lambda: s.hat(True), "clap": s.clap}[sort]()
            else:
                sort = random.choice(["kick", "snare", "hat", "crash", "clap"])
                samples = gm_shot(0, {"kick": 36, "snare": 38, "hat": 46, "crash": 49, "clap": 39}[sort], tmp, True)
            emit(samples, {"maker": maker, "kind": "unpitched one-shot", "beats": "", "bpm": "", "root": "",
                           "minor": "", "detail": sort})
    shutil.rmtree(tmp)
    with open(os.path.join(args.out, "truth.csv"), "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=["file", "maker", "kind", "beats", "bpm", "root", "minor", "detail"])
        w.writeheader()
        w.writerows(rows)
    print("%d files in %s" % (len(rows), args.out))


if __name__ == "__main__":
    main()
