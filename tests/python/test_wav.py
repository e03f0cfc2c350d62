# SPDX-License-Identifier: MIT
"""read_wav() against Python's wave module (and sox where wave cannot read
the file) on files made by sox, logged from the simulator's stream and
merged by the client."""

import datetime
import glob
import os
import select
import signal
import subprocess
import wave

import numpy as np
import pytest

import vantor
from conftest import program


def by_wave(path):
    """Every sample as the wave module gives it, frames x channels."""
    with wave.open(path, "rb") as w:
        raw = w.readframes(w.getnframes())
        width, channels = w.getsampwidth(), w.getnchannels()
    if width == 1:
        return np.frombuffer(raw, np.uint8).reshape(-1, channels)
    b = np.frombuffer(raw, np.uint8).reshape(-1, width).astype(np.int64)
    v = sum(b[:, i] << (8 * i) for i in range(width))
    half = 1 << (8 * width - 1)
    return ((v ^ half) - half).reshape(-1, channels)


def same_as_wave(path):
    got = vantor.read_wav(path)
    want = by_wave(path)
    with wave.open(path, "rb") as w:
        assert got.rate == w.getframerate()
    assert got.samples.shape == want.shape
    np.testing.assert_array_equal(got.samples, want)
    return got


@pytest.mark.parametrize("options", [
    ["-r", "8000", "-b", "16", "-c", "2"],
    ["-r", "44100", "-b", "16", "-c", "1"],
    ["-r", "11025", "-b", "8", "-c", "1", "-e", "unsigned-integer"],
])
def test_sox_files(tmp_path, options):
    path = str(tmp_path / "tone.wav")
    subprocess.run(["sox", "-n", *options, path, "synth", "0.7", "sine", "300", "vol", "0.5"], check=True)
    got = same_as_wave(path)
    assert got.info == {} and got.start is None


def test_sox_24_bit_extensible_file(tmp_path):
    # sox writes these with the extensible format chunk, which wave of
    # this Python cannot read: sox's own decoding is the reference.
    path = str(tmp_path / "tone24.wav")
    subprocess.run(["sox", "-n", "-r", "48000", "-b", "24", "-c", "3", path, "synth", "0.3", "sine", "440",
                    "vol", "0.9"], check=True)
    raw = subprocess.run(["sox", path, "-t", "raw", "-e", "signed-integer", "-b", "32", "-L", "-"],
                         check=True, capture_output=True).stdout
    got = vantor.read_wav(path)
    assert got.samples.dtype == np.int32
    np.testing.assert_array_equal(got.samples, (np.frombuffer(raw, "<i4") >> 8).reshape(-1, 3))


def log(address, out, seconds):
    """vantorctl log of one recorder until the file holds `seconds`."""
    p = subprocess.Popen([program("vantorctl"), "log", address, "--out", out], stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, text=True)
    mark = "Length: 00:00:%02d/" % seconds
    seen = ""
    while mark not in seen:
        ready, _, _ = select.select([p.stdout], [], [], 30)
        chunk = os.read(p.stdout.fileno(), 4096).decode() if ready else ""
        if not chunk:
            p.kill()
            raise AssertionError("vantorctl log: " + seen + p.stderr.read())
        seen += chunk
    p.send_signal(signal.SIGINT)
    p.communicate(timeout=30)
    assert p.returncode == 0
    return sorted(glob.glob(os.path.join(out, "*.wav")))


@pytest.fixture
def logged(recsim, tmp_path):
    """Two recorders' streams logged: {serial: files}."""
    recsim([{"serial": serial, "type": 5, "ip": "127.0.0.%d" % k, "streamSignal": "counter", "streamRate": 8000,
             "streamBits": 24, "streamByteOrder": order}
            for k, serial, order in [(81, 8101, "big"), (82, 8201, "little")]])
    files = {}
    for k, serial in [(81, 8101), (82, 8201)]:
        out = tmp_path / str(serial)
        out.mkdir()
        files[serial] = log("127.0.0.%d" % k, str(out), 2)
    return files


def test_logged_and_merged_files(logged, tmp_path):
    starts = []
    for serial, files in logged.items():
        assert len(files) == 1
        got = same_as_wave(files[0])
        assert got.samples.dtype == np.int32 and got.samples.shape[1] == 1
        assert got.info["devices"][0]["serial"] == serial
        # The logger names its file after the first second it holds.
        name = os.path.basename(files[0])
        assert got.start == datetime.datetime.strptime(name[4:19], "%Y%m%d_%H%M%S").replace(
            tzinfo=datetime.timezone.utc), name
        starts.append(got.start)

    out = tmp_path / "merged"
    out.mkdir()
    begin = min(starts) - datetime.timedelta(minutes=1)
    subprocess.run([program("vantorctl"), "merge", "--out", str(out), "--channels", "8101,8201",
                    "--from", begin.strftime("%Y-%m-%dT%H:%M:%S"),
                    "--to", (begin + datetime.timedelta(minutes=10)).strftime("%Y-%m-%dT%H:%M:%S"),
                    "--length", "60", *logged[8101], *logged[8201]], check=True, capture_output=True)
    merged = sorted(glob.glob(str(out / "*.wav")))
    assert len(merged) == 1
    got = same_as_wave(merged[0])
    assert got.samples.shape[1] == 2
    assert [d["serial"] for d in got.info["devices"]] == [8101, 8201]
    assert got.start == begin

    # The module's merge of the same files, and one that is no recording.
    ours = tmp_path / "ours"
    ours.mkdir()
    junk = tmp_path / "HF8301_20240101_120000.wav"
    junk.write_bytes(b"not a wave file at all")
    result = vantor.merge(logged[8101] + logged[8201] + [str(junk)], [8101, 8201], begin,
                          begin + datetime.timedelta(minutes=10), 60, ours)
    assert [os.path.basename(f) for f in result.written] == [os.path.basename(merged[0])]
    assert result.inputs[logged[8101][0]] == result.inputs[logged[8201][0]] == "merged"
    assert result.inputs[str(junk)].startswith("Warning: Error reading header data")
    assert os.path.exists(result.log)
    np.testing.assert_array_equal(same_as_wave(result.written[0]).samples, got.samples)


def test_merge_refuses_what_it_cannot_do(tmp_path):
    with pytest.raises(ValueError):
        vantor.merge([str(tmp_path / "a.wav")], [1], 100, 50, 1, tmp_path)
    with pytest.raises(vantor.FileError, match="does not exist"):
        vantor.merge([str(tmp_path / "a.wav")], [1], 0, 60, 1, tmp_path / "nowhere")


@pytest.mark.parametrize("content", [None, b"", b"RIFF\x10\x00\x00\x00WAVEfmt ", b"not a wave file at all"])
def test_files_that_cannot_be_read_raise(tmp_path, content):
    path = tmp_path / "bad.wav"
    if content is not None:
        path.write_bytes(content)
    with pytest.raises(vantor.FileError) as caught:
        vantor.read_wav(path)
    assert isinstance(caught.value, OSError)
    assert str(path) in str(caught.value)
