#!/bin/bash
# SPDX-License-Identifier: MIT
# Draws docs/vantor.png: the finder's window listing a simulated fleet.
# Runs the simulator and the finder on the private LAN of tools/testnet and
# the finder under Xvfb, so nothing reaches a real network or screen.
#   docs/screenshot.sh [BUILD_DIR]        (default: build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)

if [ "${VANTOR_SCREENSHOT_INSIDE:-}" != 1 ]; then
    for tool in xvfb-run import; do
        command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (tools/dev/setup installs it)" >&2; exit 1; }
    done
    [ -x "$build/bin/Vantor" ] && [ -x "$build/bin/recsim" ] || { echo "screenshot: build first ($build)" >&2; exit 1; }
    VANTOR_SCREENSHOT_INSIDE=1 exec "$top/tools/testnet/lan-run" -- "$0" "$build"
fi

# On the finder side of the LAN from here on.
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT
base=${VANTOR_FLEET_BASE%.*}
cat > "$work/fleet.json" <<JSON
[
  {"serial": 1207, "type": 5, "ip": "$base.10", "mask": "255.255.0.0", "gateway": "10.77.0.1", "mode": "static", "port21": "open"},
  {"serial": 1318, "type": 7, "ip": "$base.11", "mask": "255.255.0.0", "mode": "dhcp", "port21": "open"},
  {"serial": 2044, "type": 8, "ip": "$base.12", "mask": "255.255.0.0", "mode": "static", "port21": "open"},
  {"serial": 415,  "type": 2, "ip": "$base.13", "mask": "255.255.0.0", "mode": "dhcp", "port21": "closed"},
  {"serial": 880,  "type": 4, "ip": "$base.14", "mask": "255.255.0.0", "mode": "static", "port21": "open"},
  {"serial": 3102, "type": 65, "ip": "0.0.0.0", "mode": "dhcp"}
]
JSON

mkfifo "$work/in"
ip netns exec "$VANTOR_SIM_NETNS" "$build/bin/recsim" --iface "$VANTOR_SIM_IFACE" --fleet "$work/fleet.json" \
    --exit-on-eof <"$work/in" >"$work/sim.out" 2>"$work/sim.err" &
exec 3>"$work/in"
for _ in $(seq 100); do
    grep -q '^ready' "$work/sim.out" && break
    sleep 0.1
done
grep -q '^ready' "$work/sim.out" || { cat "$work/sim.err" >&2; exit 1; }

out="$top/docs/vantor.png"
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 640x720x24" bash -c '
    "$1/bin/Vantor" 2>/dev/null &
    finder=$!
    # Long enough for every reply and every port check.
    sleep 4
    import -window "Vantor v2.0.1" "$2"
    kill $finder' screenshot "$build" "$out"
echo "$out"
