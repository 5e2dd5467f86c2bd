#!/usr/bin/env bash
# Sets up the machine, builds Zorvane and runs its main job on this machine alone: the
# reference service on loopback, a file sent with the command-line client to a recipient
# and picked up again by its File ID, and the two compared byte for byte. On a machine
# with a display it then opens the desktop program on the same reference service, signed
# in as demo, ready for a dropped file; the service stops when the program is closed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" zorvane-cli
cli="$build/src/zorvane-cli"

work="$(mktemp -d)"
. "$root/scripts/reference-service.sh"
start_reference_service "$work/service"
http="$SERVICE_HTTP"
echo "Reference service: web $http, FTP $SERVICE_FTP"

sender="$work/sender"
recipient="$work/recipient"
mkdir -p "$sender" "$recipient/received"
for home in "$sender" "$recipient"; do
  "$cli" --home "$home" set ServiceURL "$http"
done
"$cli" --home "$sender" login demo demo --email demo@example.com
"$cli" --home "$recipient" set DownloadDir "$recipient/received"

sample="$work/Quarterly report.txt"
for i in $(seq 1 40000); do echo "Line $i of the quarterly report: figures, remarks and plans."; done >"$sample"
echo "Sending $(basename "$sample") ($(stat -c %s "$sample") bytes) to bob@example.com..."
file_id="$("$cli" --home "$sender" send "$sample" --to bob@example.com \
  --subject "Quarterly report" --message "Here is the report." | sed -n 's/^File ID: //p')"
echo "File ID: $file_id"

echo "Picking it up as the recipient..."
received="$("$cli" --home "$recipient" pickup "$file_id")"
echo "Received: $received"
if cmp -s "$sample" "$received"; then
  echo "The received file is identical to the sent one."
else
  echo "The received file differs from the sent one." >&2
  exit 1
fi
echo "The notice to the recipient was written to $work/service/outbox/$file_id.txt:"
sed 's/^/    /' "$work/service/outbox/$file_id.txt"

# The desktop program, where there is a display to show it on.
if [ -z "${DISPLAY:-}" ] || ! xdpyinfo >/dev/null 2>&1; then
  echo
  echo "No display here, so the desktop program was not started. On a machine with a display,"
  echo "scripts/run.sh also opens it; scripts/screenshots.sh shows it on a display of its own."
  exit 0
fi
BUILD_DIR="$build" "$root/scripts/build.sh" zorvane
desktop="$work/desktop"
mkdir -p "$desktop/received"
"$cli" --home "$desktop" set ServiceURL "$http"
"$cli" --home "$desktop" set DownloadDir "$desktop/received"
"$cli" --home "$desktop" login demo demo --email demo@example.com
echo
echo "Starting the desktop program, signed in as demo (settings and log in $desktop)."
echo "Drop a file on the black hole to send it; \"Pickup file...\" in its menu picks one up"
echo "by its File ID (try $file_id). Received files go to $desktop/received."
echo "Close it (its x button, or \"Exit\" in its menu) to end."
"$build/src/zorvane" --home "$desktop"
