# SPDX-License-Identifier: MIT
"""CPU per megabyte of samples taken from a 512 kS/s 24-bit stream, each a
whole process from its start to its end: a script's vantor.Recorder.record()
against vantorctl stream, which only counts what it receives, in the same
run against the same simulated recorder, the stream paced as the recorder's
clock runs. The script checks that it got every sample, with the recorder's
values, after its figures are taken."""

import argparse
import json
import os
import subprocess
import sys
import time

RATE = 512000
BITS = 24
ADDRESS = "127.0.0.90"
BUILD = os.environ.get("VANTOR_BUILD_DIR") or os.path.join(os.path.dirname(__file__), "..", "..", "build")

# Runs in its own process: its CPU is taken before the samples are checked.
SCRIPT = r"""
import resource, sys, time
import numpy as np
import vantor
seconds = float(sys.argv[1])
start = time.monotonic()
rate, samples = vantor.Recorder(sys.argv[2]).record(seconds)
wall = time.monotonic() - start
u = resource.getrusage(resource.RUSAGE_SELF)
n = np.arange(len(samples), dtype=np.int64)[:, None] % (1 << 24)
right = bool(((n ^ (1 << 23)) - (1 << 23) == samples).all())
print(rate, len(samples), samples.shape[1], u.ru_utime + u.ru_stime, wall, int(right))
"""


def bench(figure, value, unit, baseline, baseline_value, target, met):
    ratio = value / baseline_value if baseline_value else 0
    print("BENCH " + json.dumps({"figure": figure, "value": value, "unit": unit, "baseline": baseline,
                                 "baseline_value": baseline_value, "ratio": ratio, "target": target, "met": met}))


def cpu_of(args, env=None):
    """Runs a program to its end: (stdout, user + system CPU seconds)."""
    p = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    out = p.stdout.read()
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("%s failed (%d): %s" % (args[0], p.returncode, err.strip()[-500:]))
    return out, usage.ru_utime + usage.ru_stime


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--rounds", type=int, default=2)
    a = ap.parse_args()

    fleet = os.path.join(os.environ.get("TMPDIR", "/tmp"), "bench-python-fleet.json")
    with open(fleet, "w") as f:
        json.dump([{"serial": 9001, "type": 5, "ip": ADDRESS, "streamRate": RATE, "streamBits": BITS,
                    "streamSignal": "counter"}], f)
    sim = subprocess.Popen([os.path.join(BUILD, "bin", "recsim"), "--fleet", fleet, "--exit-on-eof"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        if not sim.stdout.readline().startswith("ready"):
            sys.exit("recsim did not start")
        env = dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python"))
        py, ctl = [], []
        for _ in range(a.rounds):
            out, _ = cpu_of([sys.executable, "-c", SCRIPT, str(a.seconds), ADDRESS], env)
            rate, frames, channels, cpu, wall, right = out.split()
            frames = int(frames)
            if int(rate) != RATE or frames != a.seconds * RATE or int(channels) != 1 or right != "1":
                sys.exit("record() gave %s frames at %s S/s, values right: %s" % (frames, rate, right))
            py.append((float(cpu) / (frames * BITS / 8 / 1e6), float(wall)))

            out, cpu = cpu_of([os.path.join(BUILD, "bin", "vantorctl"), "stream", ADDRESS, "--seconds",
                               str(a.seconds)])
            counted = [line for line in out.splitlines() if line.startswith("Stopped after")]
            samples = int(counted[0].split(": ")[1].split()[0]) if counted else 0
            if samples < (a.seconds - 1) * RATE:
                sys.exit("vantorctl stream counted %d samples: %s" % (samples, out[-300:]))
            ctl.append(cpu / (samples * BITS / 8 / 1e6))
    finally:
        sim.stdin.close()
        sim.wait(10)

    py_cpu = min(c for c, _ in py)
    ctl_cpu = min(ctl)
    print("record(%d s): CPU per MB %s, wall %s s; vantorctl stream: CPU per MB %s" % (
        a.seconds, ["%.4f" % c for c, _ in py], ["%.2f" % w for _, w in py], ["%.4f" % c for c in ctl]))
    ratio = py_cpu / ctl_cpu
    bench("record() CPU per MB, 512 kS/s 24-bit", py_cpu, "s/MB", "vantorctl stream", ctl_cpu, "<= 1.5x",
          ratio <= 1.5)
    # Keeping real time: the samples of N seconds arrive in about N seconds.
    wall = min(w for _, w in py)
    bench("record() wall time per second of samples", wall / a.seconds, "s/s", "the stream's own clock", 1.0,
          "<= 1.1x", wall / a.seconds <= 1.1)


if __name__ == "__main__":
    main()
