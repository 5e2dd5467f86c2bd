#!/usr/bin/env bash
# Runs a command on an X display of its own, as a person would see the program:
#   scripts/with-display.sh COMMAND [ARGUMENTS...]
# Starts Xvfb on a free display number (1280x800, 24-bit), the jwm window manager with a
# system tray, the xcompmgr compositor (per-pixel transparency), a D-Bus session with an
# unlocked keyring (scripts/with-keyring.sh), and the parts of a user's desktop that the
# program meets: the dunst notification daemon, the pcmanfm file manager (running, as a
# desktop keeps it) and the xfce4-panel panel with its task list. Runs COMMAND with DISPLAY
# and DBUS_SESSION_BUS_ADDRESS set; stops them all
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

# Waits up to ten seconds for a condition (a command) to hold.
wait_until() {
  for _ in $(seq 1 200); do "$@" && return 0; sleep 0.05; done
  echo "with-display: gave up waiting for: $*" >&2
  return 1
}

# The desktop's parts keep their settings in a folder of this display's own, not in the
# user's; the bus hands the same folder to the services it starts (the panel's settings).
config="$work/config"
mkdir -p "$config/xfce4/xfconf/xfce-perchannel-xml"
cp "$root/scripts/display/xfce4-panel.xml" "$config/xfce4/xfconf/xfce-perchannel-xml/"

# A session bus of the display's own, ended with the command.
mkfifo "$work/busfd"
XDG_CONFIG_HOME="$config" dbus-daemon --session --nofork --print-address=3 3>"$work/busfd" \
  >"$work/dbus.log" 2>&1 &
pids+=($!)
read -r DBUS_SESSION_BUS_ADDRESS <"$work/busfd" || { cat "$work/dbus.log" >&2; exit 1; }
export DBUS_SESSION_BUS_ADDRESS
owned() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

XDG_CONFIG_HOME="$config" dunst -config "$root/scripts/display/dunstrc" >"$work/dunst.log" 2>&1 &
pids+=($!)
wait_until owned org.freedesktop.Notifications || { cat "$work/dunst.log" >&2; exit 1; }
XDG_CONFIG_HOME="$config" pcmanfm --daemon-mode >"$work/pcmanfm.log" 2>&1 &
pids+=($!)
# The window manager runs already (see above); the panel's own wait for it can give up
# on a busy machine.
XDG_CONFIG_HOME="$config" xfce4-panel --disable-wm-check >"$work/panel.log" 2>&1 &
pids+=($!)
# The panel is up once the work area leaves room for it at the top.
panel_ready() { xprop -root _NET_WORKAREA 2>/dev/null | grep -qE '= [0-9]+, [1-9][0-9]*,'; }
wait_until panel_ready || { cat "$work/panel.log" >&2; exit 1; }

"$root/scripts/with-keyring.sh" --on-this-bus "$@"
