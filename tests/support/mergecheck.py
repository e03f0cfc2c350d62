#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Checks merged WAV files made from recordings of the recorder simulator's
counter signal, one channel per recorder, every recorder's sample clock
started at one moment T0: frame i of a merged file that begins at second S
holds on every channel either silence or that recorder's sample at the
moment, (S - T0) * rate + i modulo 2^bits. Read with Python's wave module,
numpy over the bytes it gives, and sox's own decoding. Also counts the
samples the inputs of each channel hold.

    mergecheck.py --t0 EPOCH MERGED.wav ... [--input K=FILE ...]

Prints key=value pairs: files, frames (all merged files), wrong (samples
that are neither silence nor the recorder's), sox_wrong (sox decodes other
samples than wave does), tail_silent (files whose last frame is silent on
every channel), present_K (samples of channel K in the merged files) and
input_K (samples in channel K's inputs)."""

import argparse
import calendar
import os
import re
import subprocess
import sys
import time
import wave

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from samplecheck import decode  # noqa: E402


def start_of(path):
    m = re.search(r"MERGED_(\d{8}_\d{6})", os.path.basename(path))
    return calendar.timegm(time.strptime(m.group(1), "%Y%m%d_%H%M%S"))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("merged", nargs="+")
    p.add_argument("--t0", type=int, required=True)
    p.add_argument("--input", action="append", default=[], metavar="K=FILE")
    a = p.parse_args()

    out = {"files": len(a.merged), "frames": 0, "wrong": 0, "sox_wrong": 0, "tail_silent": 0}
    for path in a.merged:
        w = wave.open(path, "rb")
        channels, width, rate, frames = w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes()
        got = decode(w.readframes(frames), width)
        w.close()
        bits = 8 * width
        got = got[: len(got) // channels * channels].reshape(-1, channels)
        n = np.arange(len(got), dtype=np.int64) + (start_of(path) - a.t0) * rate
        half = 1 << (bits - 1)
        want = ((n % (1 << bits)) ^ half) - half
        live = got != 0
        out["frames"] += frames
        out["wrong"] += int(np.count_nonzero(live & (got != want[:, None]))) + frames - len(got)
        if len(got) and not live[-1].any():
            out["tail_silent"] += 1
        for k in range(channels):
            key = "present_%d" % (k + 1)
            out[key] = out.get(key, 0) + int(np.count_nonzero(live[:, k]))
        sox = subprocess.run(["sox", path, "-t", "raw", "-e", "signed-integer", "-b", str(bits), "-L", "-"],
                             capture_output=True)
        by_sox = decode(sox.stdout, width) if sox.returncode == 0 else np.zeros(0, dtype=np.int64)
        flat = got.reshape(-1)
        out["sox_wrong"] += int(np.count_nonzero(by_sox[: len(flat)] != flat[: len(by_sox)])) + abs(len(flat) - len(by_sox))
    for spec in a.input:
        k, path = spec.split("=", 1)
        w = wave.open(path, "rb")
        got = decode(w.readframes(w.getnframes()), w.getsampwidth())
        w.close()
        key = "input_%s" % k
        out[key] = out.get(key, 0) + int(np.count_nonzero(got))
    print(" ".join("%s=%s" % kv for kv in out.items()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
