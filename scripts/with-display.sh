#!/usr/bin/env bash
# Runs a command on an X display of its own, as a person would see the program:
#   scripts/with-display.sh COMMAND [ARGUMENTS...]
# Starts Xvfb on a free display number (1280x800, 24-bit), the jwm window manager with a
# system tray, the xcompmgr compositor (per-pixel transparency), and a D-Bus session with an
# unlocked keyring (scripts/with-keyring.sh); runs COMMAND with DISPLAY set; stops them all
# when it ends, on failure too. Exits with COMMAND's status.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
size="${ZV_DISPLAY_SIZE:-1280x800}"

pids=()
work="$(mktemp -d)"
cleanup() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do wait "${pids[i]}" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Xvfb picks a free display number itself and says which once it accepts connections.
mkfifo "$work/displayfd"
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$work/displayfd" \
  >"$work/xvfb.log" 2>&1 &
pids+=($!)
read -r number <"$work/displayfd" || { cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$number"

jwm -f "$root/scripts/display/jwmrc" >"$work/jwm.log" 2>&1 &
pids+=($!)
# The window manager is ready once it has claimed the root window.
for _ in $(seq 1 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xcompmgr >"$work/xcompmgr.log" 2>&1 &
pids+=($!)
sleep 0.3

# A session bus of the display's own with a keyring on it, ended with the command.
dbus-run-session -- "$root/scripts/with-keyring.sh" --on-this-bus "$@"
