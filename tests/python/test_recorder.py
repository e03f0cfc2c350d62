# SPDX-License-Identifier: MIT
"""A recorder's command channel and stream from Python, against the
simulator on loopback addresses."""

import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import vantor
from conftest import counter, elapsed


def recorder(serial, ip, **keys):
    return {"serial": serial, "type": 5, "ip": ip, **keys}


@pytest.mark.parametrize("bits,order,channels,rate", [
    (16, "big", 1, 64000),
    (24, "big", 2, 48000),
    (24, "little", 1, 96000),
    (32, "little", 3, 8000),
])
def test_record_gives_the_recorders_values(recsim, bits, order, channels, rate):
    recsim([recorder(7001, "127.0.0.71", streamSignal="counter", streamBits=bits, streamByteOrder=order,
                     streamChannels=channels, streamRate=rate, streamPacing="fast")])
    got_rate, samples = vantor.Recorder("127.0.0.71").record(1.5)
    assert got_rate == rate
    assert samples.dtype == (np.int16 if bits == 16 else np.int32)
    assert samples.shape == (int(1.5 * rate), channels)
    np.testing.assert_array_equal(samples, counter(0, len(samples), channels, bits))


def test_stream_blocks_follow_each_other(recsim):
    recsim([recorder(7002, "127.0.0.72", streamSignal="counter", streamBits=24, streamChannels=2,
                     streamRate=32000, streamStartTime=1700000000, streamPacing="fast")])
    blocks = []
    with vantor.Recorder("127.0.0.72").stream() as stream:
        for header, samples in stream:
            blocks.append((header, samples))
            if len(blocks) == 3:
                break
    first = 0
    for k, (header, samples) in enumerate(blocks):
        assert header["rate"] == 32000 and header["bits"] == 24 and header["byte_order"] == "big"
        assert header["serials"] == [7002]
        # A block is what followed one header: a second of samples here.
        assert header["time"] == 1700000000 + k
        assert header["first_sample"] == first
        assert samples.shape == (32000, 2)
        np.testing.assert_array_equal(samples, counter(first, 32000, 2, 24))
        first += len(samples)
    # Closed: the iterator is done.
    assert next(iter(stream), None) is None


def test_info_and_settings(recsim):
    recsim([recorder(7003, "127.0.0.73", firmwareVer="3.1.4", modelString="DeepSea 9",
                     jobSettings={"wav_sample_rate": 64000, "wav_bit_depth": 24, "hci_device_list": [11, 12]})])
    with vantor.Recorder("127.0.0.73") as r:
        info = r.info()
        assert (info["serial"], info["device_type"], info["firmware_version"], info["model"]) == \
            (7003, 5, "3.1.4", "DeepSea 9")
        settings = r.settings()
        assert settings["wav_sample_rate"] == 64000
        assert settings["hci_device_list"] == [11, 12]
        assert r.set(wav_sample_rate=96000, wav_log_mode="on") == {"wav_sample_rate": 96000, "wav_log_mode": 1}
        assert r.settings()["wav_sample_rate"] == 96000


def test_settings_the_recorder_does_not_keep_raise(recsim):
    recsim([recorder(7004, "127.0.0.74", jobSetupKeep={"wav_sample_rate": 64000}, jobSetupDrop=["wav_gain"])])
    r = vantor.Recorder("127.0.0.74")
    with pytest.raises(vantor.SettingsRejected) as caught:
        r.set(wav_sample_rate=96000, wav_gain=12, wav_bit_depth=16)
    e = caught.value
    assert isinstance(e, vantor.Refused)
    assert e.asked == {"wav_sample_rate": 96000, "wav_gain": 12, "wav_bit_depth": 16}
    assert e.kept == {"wav_sample_rate": 64000, "wav_gain": None, "wav_bit_depth": 16}
    assert "wav_sample_rate: asked 96000, kept 64000" in str(e)
    assert "wav_gain: asked 12, not in the answer" in str(e)


@pytest.mark.parametrize("call,bad", [
    (lambda r: r.set(no_such_setting=1), ValueError),
    (lambda r: r.set(wav_sample_rate=-1), ValueError),
    (lambda r: r.set(wav_sample_rate="fast"), ValueError),
    (lambda r: r.set(hci_device_list=[70000]), ValueError),
    (lambda r: r.set_time(-5), ValueError),
    (lambda r: r.record(0), ValueError),
])
def test_bad_arguments_are_refused_before_sending(call, bad):
    # Nobody listens there: a call that got as far as connecting would
    # raise Unreachable instead.
    with pytest.raises(bad):
        call(vantor.Recorder("127.0.0.99"))


def test_a_clock_kept_otherwise_raises(recsim):
    recsim([recorder(7005, "127.0.0.75"), recorder(7006, "127.0.0.76", clockOffset=3)])
    assert vantor.Recorder("127.0.0.75").set_time(1700000000) == 1700000000
    with pytest.raises(vantor.Refused, match="kept the time 1700000003, 3 s from the 1700000000 sent"):
        vantor.Recorder("127.0.0.76").set_time(1700000000)


@pytest.mark.parametrize("keys,call", [
    ({"control": "silent"}, lambda r: r.info()),
    ({"controlAnswer": False}, lambda r: r.settings()),
    ({"stream": "silent"}, lambda r: r.record(1)),
    ({"streamSilentAfterSeconds": 0}, lambda r: r.record(1)),
    ({"streamSilentAfterSeconds": 1, "streamRate": 8000}, lambda r: list(r.stream())),
])
def test_a_silent_peer_times_out_within_the_timeout(recsim, keys, call):
    recsim([recorder(7007, "127.0.0.77", **keys)])
    timeout = 1.5
    error, seconds = elapsed(lambda: call(vantor.Recorder("127.0.0.77", timeout=timeout)))
    assert isinstance(error, vantor.Timeout) and isinstance(error, TimeoutError), repr(error)
    assert "127.0.0.77" in str(error)
    # Not the libraries' own, longer connect time-outs: the one given.
    assert seconds < timeout + 3, seconds


@pytest.mark.parametrize("keys,raised,text", [
    ({"control": "closed"}, vantor.Unreachable, "cannot reach a recorder at 127.0.0.78 port 50000"),
    ({"jobSetupReject": True}, vantor.Refused, "rejected the job setup"),
])
def test_refusals_name_what_refused(recsim, keys, raised, text):
    recsim([recorder(7008, "127.0.0.78", **keys)])
    with pytest.raises(raised, match=text):
        vantor.Recorder("127.0.0.78").settings()


@pytest.mark.parametrize("keys,raised,text", [
    ({"streamNotify": 5}, vantor.Refused, r"stopped the stream: Device is logging, could not start stream\. \(code 5\)"),
    ({"streamEndAfterSeconds": 1, "streamEndCode": 0}, vantor.Refused, "ended the stream after 8000 sample frames"),
    ({"streamDropAfterSeconds": 1}, vantor.Unreachable, "lost"),
    ({"stream": "closed"}, vantor.Unreachable, "cannot open the stream of 127.0.0.79"),
])
def test_a_stream_that_ends_early_raises(recsim, keys, raised, text):
    recsim([recorder(7009, "127.0.0.79", streamRate=8000, **keys)])
    with pytest.raises(raised, match=text):
        vantor.Recorder("127.0.0.79").record(3)


def test_ctrl_c_ends_a_waiting_call(recsim):
    sim = recsim([recorder(7010, "127.0.0.80", streamSilentAfterSeconds=0)])
    child = subprocess.Popen([sys.executable, "-c", "\n".join([
        "import vantor",
        "try:",
        "    vantor.Recorder('127.0.0.80', timeout=600).record(1)",
        "except KeyboardInterrupt:",
        "    print('interrupted')",
    ])], stdout=subprocess.PIPE, text=True)
    # In its wait once the recorder has its stream connection.
    for _ in range(200):
        if sim.command("stream count 7010") == "1":
            break
        time.sleep(0.05)
    child.send_signal(signal.SIGINT)
    try:
        out, _ = child.communicate(timeout=60)
    finally:
        child.kill()
        child.wait()
    assert out.strip() == "interrupted"
