# SPDX-License-Identifier: MIT
"""fetch() from a recorder's file service, played by an FTP server that
serves a Data folder on the recorder's address."""

import os
import select
import subprocess

import pytest

import vantor

SERVER = os.path.join(os.environ.get("VANTOR_SOURCE_DIR", ""), "tests", "pelqtcommon", "ftp", "support",
                      "faultyftpd.py")
ADDRESS = "127.0.0.85"
FILES = {
    "HF8501_20240101_120000.wav": b"RIFF" + bytes(range(256)) * 40,
    "HF8501_20240101_130000.wav": b"RIFF" + bytes(reversed(range(256))) * 70,
    "HF8501_20240102_120000.wav": b"RIFF later",
}


@pytest.fixture
def recorder_files(tmp_path):
    data = tmp_path / "root" / "Data"
    data.mkdir(parents=True)
    for name, content in FILES.items():
        (data / name).write_bytes(content)
    p = subprocess.Popen(["/usr/bin/python3", SERVER, "--root", str(tmp_path / "root"), "--address", ADDRESS],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    ready, _, _ = select.select([p.stdout], [], [], 20)
    assert ready and p.stdout.readline().strip() == "listening"
    yield tmp_path
    p.terminate()
    p.wait(10)


def test_fetch_by_time_range_and_again(recorder_files):
    out = recorder_files / "out"
    out.mkdir()
    day = ("2024-01-01T00:00:00+00:00", "2024-01-01T23:59:59+00:00")
    import datetime
    start, end = (datetime.datetime.fromisoformat(t) for t in day)
    outcomes = vantor.fetch(ADDRESS, out, start=start, end=end)
    assert outcomes == {"HF8501_20240101_120000.wav": "fetched", "HF8501_20240101_130000.wav": "fetched"}
    for name in outcomes:
        assert (out / name).read_bytes() == FILES[name]
    # The same call again finds them here.
    assert set(vantor.fetch(ADDRESS, out, start=start, end=end).values()) == {"already here"}


def test_fetch_by_name_names_each_outcome(recorder_files):
    out = recorder_files / "out"
    out.mkdir()
    (out / "HF8501_20240101_130000.wav").write_bytes(b"mine")
    outcomes = vantor.fetch(ADDRESS, out, names=["HF8501_20240102_120000.wav", "HF8501_20240101_130000.wav",
                                                 "nothere.wav"])
    assert outcomes["HF8501_20240102_120000.wav"] == "fetched"
    assert "kept it" in outcomes["HF8501_20240101_130000.wav"]
    assert outcomes["nothere.wav"] not in ("fetched", "already here", "")
    assert (out / "HF8501_20240102_120000.wav").read_bytes() == FILES["HF8501_20240102_120000.wav"]
    assert (out / "HF8501_20240101_130000.wav").read_bytes() == b"mine"
    assert not (out / "nothere.wav").exists()


def test_fetch_from_nobody_raises(tmp_path):
    with pytest.raises(vantor.Unreachable):
        vantor.fetch("127.0.0.86", tmp_path, start=0, end=2000000000)


@pytest.mark.parametrize("kwargs", [{}, {"start": 0}, {"start": 10, "end": 5}])
def test_fetch_needs_names_or_a_range(tmp_path, kwargs):
    with pytest.raises(ValueError):
        vantor.fetch(ADDRESS, tmp_path, **kwargs)
