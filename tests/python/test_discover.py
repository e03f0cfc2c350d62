# SPDX-License-Identifier: MIT
"""discover() on the private LAN against the simulator: the same devices
and values as the finder's --list."""

import csv
import io
import os
import subprocess

import pytest

import vantor
from conftest import program

pytestmark = pytest.mark.skipif("VANTOR_SIM_NETNS" not in os.environ,
                                reason="needs the private LAN (tools/testnet/isolate --lan)")


def finder_rows(wait):
    listed = subprocess.run([program("Vantor"), "--list", "--wait", str(wait)], capture_output=True, text=True,
                            timeout=120, env={**os.environ, "QT_QPA_PLATFORM": "offscreen"})
    assert listed.returncode == 0, listed.stderr
    return {tuple(row) for row in list(csv.reader(io.StringIO(listed.stdout)))[1:]}


def test_discover_lists_what_the_finder_lists(recsim):
    recsim([], on_lan=True, extra=["--generate", "4", "--first-serial", "301", "--base-ip",
                                   os.environ["VANTOR_FLEET_BASE"], "--mode", "mixed", "--gateway", "10.77.0.1",
                                   "--services", "discovery"])
    devices = vantor.discover(wait=30)
    assert sorted(d.serial for d in devices) == [301, 302, 303, 304]
    assert all(isinstance(d, vantor.Device) for d in devices)
    assert {d.interface_address for d in devices} == {os.environ["VANTOR_HOST_ADDR"]}
    # The finder's export columns: serial, type, address, mask, gateway,
    # DNS, mode, MAC address.
    ours = {(str(d.serial), d.type_name, d.ip, d.mask, d.gateway, d.dns, d.mode, d.mac) for d in devices}
    assert ours == finder_rows(30)
    assert {d.mode for d in devices} == {"DHCP", "Static"}


@pytest.mark.parametrize("targets", ["10.77.1", ["10.0.0.0/8"], ["10.77.1.1", "nobody"]])
def test_bad_targets_are_refused_before_anything_is_sent(targets):
    with pytest.raises(ValueError):
        vantor.discover(wait=1, targets=targets)


def test_wait_out_of_range_is_refused():
    with pytest.raises(ValueError):
        vantor.discover(wait=-1)
