#!/usr/bin/env bash
# Takes screenshots of the desktop program as a person sees it, on a display of its own
# (scripts/with-display.sh): the black hole idle with its iris closed, with the iris open
# under the pointer, and while a file is sent, with its progress display.
#   scripts/screenshots.sh [FOLDER]      (default: build/screenshots)
# Writes FOLDER/idle.png, iris-open.png, transfer.png (the window and its surroundings)
# and FOLDER/screen-transfer.png (the whole screen, with the tray); before them, the
# dialogs with their frames (tests/screenshots): send-file.png, password*.png,
# address-book-list.png, address-book-editor.png, error.png, feedback.png, update-*.png
# (initial, found, current, unverified, found-again, downloading, start-failed), console-*.png (web, misc, profiling, gpu),
# settings-0-account.png to settings-4-about.png, proxy.png, wizard-0-welcome.png to
# wizard-5-new-account.png and the two wizard pages that say what is missing
# (wizard-3-account-details-blank.png, wizard-5-new-account-blank.png).
# Look at every picture: cut-off text, overlapping controls and wrong sizes are faults.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$build/screenshots}")"

if [ -z "${ZV_ON_DISPLAY:-}" ]; then
  BUILD_DIR="$build" "$root/scripts/build.sh" zorvane ui_screenshots >/dev/null
  ZV_ON_DISPLAY=1 exec "$root/scripts/with-display.sh" "$0" "$out"
fi

mkdir -p "$out"
# The dialogs first, alone on the screen.
ZV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb "$build/tests/ui_screenshots" >"$out/dialogs.log" 2>&1 ||
  { cat "$out/dialogs.log" >&2; exit 1; }
work="$(mktemp -d)"
. "$root/scripts/reference-service.sh"
start_reference_service "$work/service"
home="$work/home"
mkdir -p "$home/received"
cat >"$home/Settings.ini" <<EOF
[Zorvane]
ServiceURL=$SERVICE_HTTP
UserName=demo
Password=demo
EMail=demo@example.com
DownloadDir=$home/received
ThreadsCount=1
EOF
# A file that takes a few seconds to send: incompressible bytes.
head -c $((48 << 20)) /dev/urandom >"$home/Holiday film.mp4"

"$build/src/zorvane" --home "$home" --journal "$home/journal.txt" &
program=$!
trap 'kill "$program" 2>/dev/null; wait "$program" 2>/dev/null; kill "$SERVICE_PID" 2>/dev/null; rm -rf "$work"' EXIT

# The black hole: the program's window of the frame's size.
. "$root/scripts/black-hole-window.sh"
find_black_hole
cx=$((X + 85)) cy=$((Y + 85))
# The window, the strip beside it and a margin of desktop around both.
crop="230x210+$((X - 20))+$((Y - 20))"
shot() { import -window root -crop "$crop" +repage "$out/$1"; }
# Waits up to a minute for a condition (a command) to hold.
wait_for() {
  for _ in $(seq 1 600); do "$@" && return 0; sleep 0.1; done
  echo "Gave up waiting for: $*" >&2
  exit 1
}
active_is() { [ "$(xdotool getactivewindow getwindowname 2>/dev/null)" = "$1" ]; }
journal_has() { grep -q "$1" "$home/journal.txt" 2>/dev/null; }

xdotool mousemove 20 400
sleep 2.5  # the iris closes
shot idle.png
xdotool mousemove "$cx" "$cy"
sleep 2.5  # the iris opens
shot iris-open.png

# "Send file..." from the menu of a right click, the file typed into the file dialog
# and the recipient into the "To" box; Tab goes on to the subject, where Enter sends.
xdotool mousemove "$cx" "$cy" click 3
sleep 0.6
xdotool key --delay 80 Down Return
wait_for active_is "Open"
xdotool type --delay 2 "$home/Holiday film.mp4"
xdotool key Return
wait_for active_is "Send file..."
xdotool type --delay 2 "bob@example.com"
xdotool key Tab Return
wait_for journal_has camera_click
xdotool mousemove 20 400
sleep 0.8
shot transfer.png
import -window root "$out/screen-transfer.png"
wait_for journal_has "^notice"
echo "Screenshots in $out:" $(cd "$out" && ls -- *.png)
