# SPDX-License-Identifier: MIT
"""Networked acoustic recorders from Python: find them, set them up, take
their live samples and read their recordings as numpy arrays.

    import vantor
    for device in vantor.discover():
        print(device.serial, device.type_name, device.ip)
    rate, samples = vantor.Recorder("10.77.1.1").record(10)

Calls run the libraries' own event loop while they wait, so a script needs
no Qt of its own; each waits at most its time-out. Failures raise
vantor.Error or one of its subclasses (vantor.exceptions) with the libraries'
own sentence. Nothing is printed unless set_diagnostics(True) is called:
then the libraries' diagnostic lines go to standard error."""

import dataclasses
import datetime

from . import _vantor
from .exceptions import Error, FileError, Refused, SettingsRejected, Timeout, Unreachable

__all__ = [
    "Device", "Error", "FileError", "MergeResult", "Recorder", "Recording", "Refused", "SettingsRejected", "Stream", "Timeout",
    "Unreachable", "discover", "fetch", "merge", "read_wav", "set_diagnostics",
]

Recorder = _vantor.Recorder
Recorder.__doc__ = """Recorder(ip, timeout=5.0): one recorder, by its IPv4 address.

info() -> dict of its device information; settings() -> dict of its job
settings, name to value; set(**settings) -> dict of what it kept, raising
SettingsRejected where that differs from what was sent; set_time(seconds=None)
sets its clock (default: now); record(seconds) -> (rate, samples), samples a
numpy array of shape (frames, channels), int16 for 16-bit streams and int32
otherwise; stream() -> a Stream of (header, samples) blocks. Every call waits
at most `timeout` seconds for an answer."""
Stream = _vantor.Stream
Stream.__doc__ = """A recorder's live stream: iterate for (header, samples) blocks, the samples
that came under one event header (at most a second of them); header is a dict
(time, sequence, rate, bits, byte_order, channels, serials, first_sample...).
Ends with close() or at the end of a with block."""
set_diagnostics = _vantor.set_diagnostics


@dataclasses.dataclass(frozen=True)
class Device:
    """A device that answered discovery, as the finder lists it."""

    serial: int
    device_type: int
    type_name: str
    ip: str
    mask: str
    gateway: str
    dns: str
    mode: str
    mac: str
    interface_address: str


def discover(wait=3.0, targets=None):
    """The recorders, hubs and links that answer discovery on every local
    network, and at each target address or network ("10.90.0.10",
    "10.90.0.0/24") behind a router. Ends once no new device has answered
    for a short while, after `wait` seconds at the latest."""
    import json

    if targets is None:
        targets = []
    elif isinstance(targets, str):
        targets = [targets]
    lines = _vantor.discover(float(wait), [str(t) for t in targets])
    return [Device(**json.loads(line)) for line in lines.splitlines() if line]


@dataclasses.dataclass(frozen=True)
class Recording:
    """A WAV recording: samples (frames x channels, as stored), rate in
    samples per second, info (the INFO fields the file holds) and start
    (UTC, or None when the file does not say)."""

    path: str
    rate: int
    samples: object
    info: dict
    start: object


def read_wav(path):
    """Reads a PCM WAV file whole, as recorded, logged or merged."""
    import os

    path = os.fspath(path)
    d = _vantor.read_wav(path)
    start = d["start"]
    if start is not None:
        start = datetime.datetime.fromtimestamp(start, tz=datetime.timezone.utc)
    return Recording(path=path, rate=d["rate"], samples=d["samples"], info=d["info"], start=start)


@dataclasses.dataclass(frozen=True)
class MergeResult:
    """What merge() did: the files it wrote, each input's outcome
    ("merged"; "short": merged as far as it goes; otherwise the sentence
    that left it out) and the merge log's path."""

    written: list
    inputs: dict
    log: str


def _utc_seconds(t, name):
    if isinstance(t, datetime.datetime):
        # A time without a zone is taken as UTC, as the recordings' names are.
        if t.tzinfo is None:
            t = t.replace(tzinfo=datetime.timezone.utc)
        return int(t.timestamp())
    if isinstance(t, (int, float)) and not isinstance(t, bool):
        return int(t)
    raise TypeError("%s takes a datetime or seconds since 1970, not %r" % (name, t))


def merge(files, channels, start, end, length_minutes, out):
    """Merges single-channel recordings into one multi-channel WAV file per
    slot of length_minutes between start and end (datetimes, UTC when they
    carry no zone, or seconds since 1970), channel k holding the recordings
    of the k-th serial number of channels, into the folder out."""
    import os

    d = _vantor.merge([os.fspath(f) for f in files], [int(c) for c in channels], _utc_seconds(start, "start"),
                      _utc_seconds(end, "end"), int(length_minutes), os.fspath(out))
    return MergeResult(written=d["written"], inputs=d["inputs"], log=d["log"])


def fetch(ip, out, start=None, end=None, names=None, overwrite=False, timeout=5.0):
    """Fetches recordings from the recorder's Data folder over FTP into the
    folder out: the files named, and those whose names are stamped between
    start and end (datetimes, UTC when they carry no zone, or seconds since
    1970). Gives each file's outcome by name: "fetched", "already here" (a
    file of the recorder's size is in out), or why it was not fetched; a file
    of another size in out is kept unless overwrite. A download cut short
    leaves NAME.partial, which the next fetch continues."""
    import os

    if (start is None) != (end is None):
        raise ValueError("start and end go together")
    first = -1 if start is None else _utc_seconds(start, "start")
    last = -1 if end is None else _utc_seconds(end, "end")
    if first < -1 or (start is not None and first < 0):
        raise ValueError("start is before 1970")
    return _vantor.fetch(str(ip), os.fspath(out), first, last, [str(n) for n in (names or [])], bool(overwrite),
                         float(timeout))
