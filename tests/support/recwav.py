#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Writes small WAV files the way recorders in the field leave them, without
the project's own WAV code: the INFO list before `fmt ` (or after the
samples), chunks the reader has to step over, a data size left open by a
streaming writer. With --writer wave, Python's wave module writes the
samples and this script only adds the recorder's INFO list after them;
with --writer sox, sox writes a tone and the list is added likewise.

Samples are reproducible bytes: the same --seed gives the same samples."""

import argparse
import io
import os
import random
import struct
import subprocess
import sys
import tempfile
import wave


def chunk(code, body):
    out = code + struct.pack("<I", len(body)) + body
    return out + (b"\0" if len(body) % 2 else b"")


def text(code, value):
    # The recorders keep every entry even-sized, padding with NUL.
    raw = value.encode("utf-8") + b"\0"
    if len(raw) % 2:
        raw += b"\0"
    return code + struct.pack("<I", len(raw)) + raw


def info_list(args):
    fields = {
        "IART": "Hydrel HF #%d" % args.serial,
        "IPRD": "QRz-TTT",
        "ICRD": args.created,
        "ISFT": "RecFw 2.14",
        "ICMT": "3.0 Vpk,-180 dB re 1V/uPa,45.7 %RH,21.9 deg C,8388607 max count,0 seq",
    }
    # --info CODE=TEXT replaces or adds an entry; TEXT takes Python's
    # backslash escapes ("\x1b", "\u202e"), written as UTF-8.
    for entry in args.info or []:
        code, _, value = entry.partition("=")
        fields[code] = value.encode("utf-8").decode("unicode_escape")
    body = b"INFO"
    for code, value in fields.items():
        body += text(code.encode("latin-1"), value)
    return chunk(b"LIST", body)


def fmt_body(args):
    block = args.channels * args.bits // 8
    return struct.pack("<HHIIHH", args.code, args.channels, args.rate, args.rate * block, block, args.bits)


def samples(args):
    n = args.frames * args.channels * args.bits // 8
    return random.Random(args.seed if args.seed is not None else args.serial).randbytes(n)


def recorder_layout(args):
    data = samples(args)
    # With --sparse-bytes the samples run on, as zeros the file system need
    # not store, to that many bytes; the sizes say so as a writer whose
    # 32-bit fields wrapped would (or, in RF64, in 64 bits).
    total = args.sparse_bytes if args.sparse_bytes else len(data)
    parts = []
    if args.rf64:
        frames = total // (args.channels * args.bits // 8)
        parts.append(chunk(b"ds64", struct.pack("<QQQI", 0, total, frames, 0)))
    if not args.list_after:
        parts.append(info_list(args))
    parts.append(chunk(b"fmt ", fmt_body(args)))
    if args.junk is not None:
        parts.append(chunk(bytes.fromhex(args.junk_code), b"\0" * args.junk))
    size = 0xFFFFFFFF if args.open_size or args.rf64 else total % (1 << 32)
    parts.append(b"data" + struct.pack("<I", size) + data + (b"\0" if len(data) % 2 and not args.sparse_bytes else b""))
    if args.list_after:
        parts.append(info_list(args))
    if args.trailer:
        parts.append(chunk(b"LIST", b"adtl" + chunk(b"labl", struct.pack("<I", 1) + b"end of take\0")))
    body = b"WAVE" + b"".join(parts)
    whole = len(body) + total - len(data)
    if args.rf64:
        # The RIFF size in the ds64 chunk, which follows "WAVE".
        body = body[:12] + struct.pack("<Q", whole) + body[20:]
        return b"RF64" + struct.pack("<I", 0xFFFFFFFF) + body
    riff = 0xFFFFFFFF if args.open_size else whole % (1 << 32)
    return b"RIFF" + struct.pack("<I", riff) + body


def wave_layout(args):
    buf = io.BytesIO()
    w = wave.open(buf, "wb")
    w.setnchannels(args.channels)
    w.setsampwidth(args.bits // 8)
    w.setframerate(args.rate)
    w.writeframes(samples(args))
    w.close()
    out = buf.getvalue() + info_list(args)
    return out[:4] + struct.pack("<I", len(out) - 8) + out[8:]


def sox_layout(args):
    # sox writes the file (an extensible format chunk past 16 bits); each
    # serial its own tone, so that channels can be told apart.
    # Into a file: on a pipe sox cannot go back to fill in the sizes.
    hz = 50 + args.serial % 400
    with tempfile.TemporaryDirectory() as tmp:
        made = os.path.join(tmp, "sox.wav")
        subprocess.run(["sox", "-D", "-r", str(args.rate), "-c", str(args.channels), "-n", "-b", str(args.bits), made,
                        "synth", "%ds" % args.frames, "sine", str(hz)], capture_output=True, check=True)
        with open(made, "rb") as f:
            out = f.read() + info_list(args)
    return out[:4] + struct.pack("<I", len(out) - 8) + out[8:]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("path")
    p.add_argument("--writer", choices=["recorder", "wave", "sox"], default="recorder")
    p.add_argument("--serial", type=int, default=1234)
    p.add_argument("--created", default="2017-02-13T10:00:00+00")
    p.add_argument("--rate", type=int, default=1000)
    p.add_argument("--bits", type=int, default=16)
    p.add_argument("--channels", type=int, default=1)
    p.add_argument("--code", type=int, default=1)
    p.add_argument("--frames", type=int, default=60000)
    p.add_argument("--seed", type=int)
    p.add_argument("--junk", type=int, help="a JUNK chunk of this size between fmt and data")
    p.add_argument("--junk-code", default="4a554e4b", help="the JUNK chunk's code, in hexadecimal")
    p.add_argument("--info", action="append", help="CODE=TEXT: an INFO entry of this text")
    p.add_argument("--rf64", action="store_true", help="an RF64 file, its sizes in a ds64 chunk")
    p.add_argument("--sparse-bytes", type=int, help="the data chunk runs to this many bytes, sparse after the samples")
    p.add_argument("--list-after", action="store_true", help="the INFO list after the samples")
    p.add_argument("--trailer", action="store_true", help="a further LIST chunk after the samples")
    p.add_argument("--open-size", action="store_true", help="RIFF and data sizes 0xFFFFFFFF")
    args = p.parse_args()
    layouts = {"recorder": recorder_layout, "wave": wave_layout, "sox": sox_layout}
    out = layouts[args.writer](args)
    with open(args.path, "wb") as f:
        f.write(out)
        if args.sparse_bytes:
            f.truncate(len(out) + args.sparse_bytes - args.frames * args.channels * args.bits // 8)
    return 0


if __name__ == "__main__":
    sys.exit(main())
