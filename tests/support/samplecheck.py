#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Reads a WAV file written from the recorder simulator's stream three
ways (Python's wave module, numpy over the bytes it gives, and sox's own
decoding) and compares every sample with what the simulator sent at that
moment: the file's first frame is the stream's sample number that its
comment names ("Seq # ="). Prints one line of key=value pairs; the check
passed when wrong=0 and sox_wrong=0.

The simulator's signals (tools/recsim/README.md):
  counter: sample c of frame n holds (n * channels + c) modulo 2^bits;
  sine:    half full scale, channel c a further 45 degrees ahead."""

import argparse
import math
import re
import subprocess
import sys
import wave

import numpy as np


def decode(raw, width):
    """Little-endian signed samples of `width` bytes as int64."""
    b = np.frombuffer(raw, dtype=np.uint8)
    b = b[: len(b) // width * width].reshape(-1, width).astype(np.int64)
    v = np.zeros(len(b), dtype=np.int64)
    for i in range(width):
        v |= b[:, i] << (8 * i)
    half = 1 << (8 * width - 1)
    return (v ^ half) - half


def expected(signal, first, frames, channels, bits, rate, hz):
    n = np.arange(first, first + frames, dtype=np.int64)
    if signal == "counter":
        c = np.arange(channels, dtype=np.int64)
        v = (n[:, None] * channels + c[None, :]) % (1 << bits)
        half = 1 << (bits - 1)
        return ((v ^ half) - half).reshape(-1)
    # As the simulator computes it, with the same C library's sin().
    full = math.ldexp(1.0, bits - 1) - 1.0
    step = 2.0 * math.pi * hz / rate
    out = []
    for f in range(first, first + frames):
        phase = math.fmod(f * step, 2.0 * math.pi)
        for ch in range(channels):
            x = 0.5 * full * math.sin(phase + ch * math.pi / 4)
            out.append(math.floor(x + 0.5) if x >= 0 else -math.floor(-x + 0.5))
    return np.array(out, dtype=np.int64)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("path")
    p.add_argument("--signal", choices=["counter", "sine"], default="counter")
    p.add_argument("--hz", type=float, default=1000.0)
    a = p.parse_args()

    with open(a.path, "rb") as f:
        head = f.read(4096)
    m = re.search(rb"Seq # =(\d+)", head)
    first = int(m.group(1)) if m else -1

    w = wave.open(a.path, "rb")
    channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
    got = decode(w.readframes(frames), width)
    w.close()
    bits = 8 * width
    want = expected(a.signal, max(first, 0), frames, channels, bits, rate, a.hz)
    wrong = int(np.count_nonzero(got != want)) + abs(len(want) - len(got))

    sox = subprocess.run(["sox", a.path, "-t", "raw", "-e", "signed-integer", "-b", str(bits), "-L", "-"],
                         capture_output=True)
    by_sox = decode(sox.stdout, width) if sox.returncode == 0 else np.zeros(0, dtype=np.int64)
    sox_wrong = int(np.count_nonzero(by_sox[: len(want)] != want[: len(by_sox)])) + abs(len(want) - len(by_sox))

    # What a user of sox sees first: the level and a frequency.
    stat = subprocess.run(["sox", a.path, "-n", "stat"], capture_output=True, text=True).stderr
    peak = re.search(r"Maximum amplitude:\s+(\S+)", stat)
    freq = re.search(r"Rough\s+frequency:\s+(\S+)", stat)
    fields = {
        "rate": rate, "channels": channels, "bits": bits, "frames": frames, "first": first,
        "wrong": wrong, "sox_wrong": sox_wrong,
        "peak": peak.group(1) if peak else "-", "freq": freq.group(1) if freq else "-",
    }
    print(" ".join("%s=%s" % kv for kv in fields.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
