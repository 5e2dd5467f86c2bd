#!/usr/bin/env bash
# Takes pictures of the desktop program's windows as a person sees them: starts a private
# X display (Xvfb) with a window manager (jwm) and a compositor (xcompmgr), runs the
# screenshot program on it, and stops them again. The pictures go to the folder given as
# the first argument (default: $BUILD_DIR/screenshots); a gtest filter may follow.
#
#   scripts/screenshots.sh [folder] [--gtest_filter=DialogShots.*]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${1:-$build/screenshots}"
shift || true
program="$build/tests/ui_screenshots"
[ -x "$program" ] || { echo "Build first: $program is missing" >&2; exit 1; }
mkdir -p "$out"

# A display number that nobody uses.
display=90
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done

pids=()
# A home of its own, so that the window manager reads no one's settings and the desktop
# looks the same on every machine.
home="$(mktemp -d)"
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$home"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.05; done
export DISPLAY=":$display"
HOME="$home" jwm >/dev/null 2>&1 &
pids+=($!)
xcompmgr >/dev/null 2>&1 &
pids+=($!)
sleep 1

status=0
ZV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb "$program" "$@" || status=$?
echo "Pictures in $out"
exit $status
