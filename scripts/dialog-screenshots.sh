#!/usr/bin/env bash
# Takes a picture of every dialog and page (send file, address book, settings, proxy,
# first-run wizard) on a display of its own with a window manager and a compositor
# (scripts/with-display.sh), as a person sees them:
#   scripts/dialog-screenshots.sh [FOLDER]     (default: build/screenshots/dialogs)
# Look at every picture: cut-off text, overlapping controls and wrong sizes are faults.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="$(realpath -m "${1:-$build/screenshots/dialogs}")"
BUILD_DIR="$build" "$root/scripts/build.sh" ui_screenshots >/dev/null
mkdir -p "$out"
ZV_SCREENSHOT_DIR="$out" QT_QPA_PLATFORM=xcb \
  "$root/scripts/with-display.sh" "$build/tests/ui_screenshots"
echo "Pictures in $out"
