#!/usr/bin/env bash
# The desktop program's cost at rest, on a display of its own (scripts/with-display.sh):
# its resident memory once idle, and the processor time it takes in 10 seconds while shown
# (the black hole turning, the iris closed) and while hidden (no redraw at all).
#   bench/desktop_bench.sh
# Targets: at most 120 MiB resident; about 2 % of a core while shown; next to nothing hidden.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

if [ -z "${ZV_ON_DISPLAY:-}" ]; then
  BUILD_DIR="$build" "$root/scripts/build.sh" zorvane >/dev/null
  ZV_ON_DISPLAY=1 exec "$root/scripts/with-display.sh" "$0"
fi

home="$(mktemp -d)"
printf '[Zorvane]\nUserName=demo\nPassword=demo\n' >"$home/Settings.ini"
"$build/src/zorvane" --home "$home" 2>/dev/null &
program=$!
trap 'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; rm -rf "$home"' EXIT

ticks=$(getconf CLK_TCK)
# Processor time of the program so far, user and system, in clock ticks.
cpu() { awk '{print $14 + $15}' "/proc/$program/stat"; }
# Percent of one core over Seconds.
measure() {
  local seconds=$1 before after
  before=$(cpu)
  sleep "$seconds"
  after=$(cpu)
  awk -v t="$((after - before))" -v hz="$ticks" -v s="$seconds" \
    'BEGIN { printf "%.2f %% of a core (%.2f s in %d s)", 100 * t / hz / s, t / hz, s }'
}

. "$root/scripts/black-hole-window.sh"
find_black_hole

xdotool mousemove 5 5
sleep 10  # the 36 turned frames exist, the start-up is over
echo "Resident memory, idle: $(awk '/^VmRSS/ {printf "%.1f MiB", $2 / 1024}' "/proc/$program/status")"
echo "Shown, idle, 10 s:  $(measure 10)"
xdotool mousemove $((X + 85)) $((Y + 85))
sleep 2
echo "Shown, iris open under the pointer, 10 s:  $(measure 10)"
# "Hide" from the menu of a right click: the last item but one.
xdotool click 3
sleep 0.6
xdotool key --delay 80 Up Up Return
sleep 1
if xdotool search --onlyvisible --classname zorvane 2>/dev/null | grep -qx "$BLACK_HOLE"; then
  echo "The black hole did not hide" >&2
  exit 1
fi
echo "Hidden, 10 s:       $(measure 10)"
echo "Resident memory, hidden: $(awk '/^VmRSS/ {printf "%.1f MiB", $2 / 1024}' "/proc/$program/status")"
