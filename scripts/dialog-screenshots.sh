#!/usr/bin/env bash
# Takes a picture of every page of the settings window, the proxy dialog and the first-run
# wizard on a virtual display with a window manager and a compositor, as a person sees them.
#
#   scripts/dialog-screenshots.sh [output folder]     (default: build/screenshots)
#
# Needs a build (scripts/build.sh). Look at every picture: cut-off text, overlapping
# controls and wrong sizes are faults.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$build/screenshots}")"
mkdir -p "$out"

# A free display number.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done

pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[$i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"
jwm >/dev/null 2>&1 &
pids+=($!)
xcompmgr >/dev/null 2>&1 &
pids+=($!)
sleep 1

QT_QPA_PLATFORM=xcb ZV_SCREENSHOT_DIR="$out" \
  "$build/tests/ui_tests" --gtest_filter='Screenshots.*'
echo "Pictures in $out"
