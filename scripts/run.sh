#!/usr/bin/env bash
# Builds the program and starts it. Without a logger on the USB bus it runs
# against the simulated logger; extra arguments are passed to the program.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target rof2-service
args=()
if ! grep -qs 'ROF' /sys/bus/usb/devices/*/product; then
  echo "No logger on the USB bus: starting with the simulated logger."
  args+=(--simulate)
fi
exec build/bin/rof2-service "${args[@]}" "$@"
