# SPDX-License-Identifier: MIT
"""Shared fixtures of the module's tests: the recorder simulator on
loopback addresses or on the private LAN, and the tree's programs."""

import json
import os
import select
import subprocess
import tempfile
import time

import pytest

# Discovery broadcasts: never from the machine's own network.
if os.environ.get("VANTOR_ISOLATED") != "1":
    pytest.exit("these tests run only under tools/testnet/isolate (ctest does that)", returncode=77)

BIN = os.environ.get("VANTOR_BIN_DIR", "")


def program(name):
    return os.path.join(BIN, name)


class RecSim:
    """One recorder simulator: the fleet given, started in the LAN's
    simulator namespace (on_lan) or here for 127.x recorders; stopped by
    closing its input."""

    def __init__(self, recorders, on_lan=False, extra=()):
        self._dir = tempfile.TemporaryDirectory()
        fleet = os.path.join(self._dir.name, "fleet.json")
        with open(fleet, "w") as f:
            json.dump(list(recorders), f)
        args = [program("recsim"), "--fleet", fleet, "--exit-on-eof", *extra]
        if on_lan:
            args = ["ip", "netns", "exec", os.environ["VANTOR_SIM_NETNS"], args[0], "--iface",
                    os.environ["VANTOR_SIM_IFACE"], *args[1:]]
        self._process = subprocess.Popen(args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)
        line = self._line(20)
        if not line.startswith("ready"):
            self.stop()
            raise RuntimeError("recsim did not start: %r" % line)

    def _line(self, timeout):
        ready, _, _ = select.select([self._process.stdout], [], [], timeout)
        return self._process.stdout.readline() if ready else ""

    def command(self, line):
        """Sends a console line; the text after "ok", or raises."""
        self._process.stdin.write(line + "\n")
        self._process.stdin.flush()
        while True:
            answer = self._line(10).strip()
            if answer.startswith("ok"):
                return answer[2:].strip()
            if answer.startswith("error") or not answer:
                raise RuntimeError("recsim: %s: %r" % (line, answer))

    def stop(self):
        if self._process.poll() is None:
            self._process.stdin.close()
            try:
                self._process.wait(10)
            except subprocess.TimeoutExpired:
                self._process.kill()
                self._process.wait()
        self._dir.cleanup()


@pytest.fixture
def recsim():
    """recsim(recorders, on_lan=False): a simulator that ends with the test."""
    started = []

    def start(recorders, **kwargs):
        started.append(RecSim(recorders, **kwargs))
        return started[-1]

    yield start
    for sim in started:
        sim.stop()


def counter(first, frames, channels, bits):
    """The simulator's counter signal: sample c of frame n holds
    (n * channels + c) modulo 2^bits, as a signed value."""
    import numpy as np

    n = np.arange(first, first + frames, dtype=np.int64)[:, None]
    v = (n * channels + np.arange(channels, dtype=np.int64)[None, :]) % (1 << bits)
    half = 1 << (bits - 1)
    return (v ^ half) - half


def elapsed(call):
    """Runs call() and gives (exception or None, seconds it took)."""
    start = time.monotonic()
    try:
        call()
    except Exception as e:  # noqa: BLE001 - the caller looks at it
        return e, time.monotonic() - start
    return None, time.monotonic() - start
