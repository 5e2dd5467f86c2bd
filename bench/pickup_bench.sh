#!/usr/bin/env bash
# Sends and picks up generated files through the reference service with pure-ftpd as the FTP
# server on loopback (the service's own Python FTP server spends a core of its own), and
# measures beside them, on the same server:
#   RETR:  one plain `curl` RETR of the stored bytes (the chunks, one after the other) to
#          disk, synced like the pickup's file;
#   ideal: for compressed data, that RETR plus one core inflating the stored chunks;
#   zlib9: cores x one core's zlib level 9 rate on 1 MiB chunks of the file.
# Usage: bench/pickup_bench.sh [SIZE_MIB] [THREADS]   (256 MiB and the default threads)
# Needs root (pure-ftpd switches to the accounts' user).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
size_mib="${1:-256}"
threads="${2:-}"
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" zorvane-cli zlib_rate inflate_time >/dev/null
cli="${ZORVANE_CLI:-$build/src/zorvane-cli}"  # another build of the client to compare
cores="$(nproc)"

work="$(mktemp -d)"
. "$root/scripts/reference-service.sh"
. "$root/bench/pure-ftpd.sh"
. "$root/bench/client.sh"
port="$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')"
start_reference_service "$work/service" --ftp-address "127.0.0.1:$port"
trap 'stop_pure_ftpd; kill "$SERVICE_PID" 2>/dev/null; wait "$SERVICE_PID" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/service"
start_pure_ftpd "$work/service" 127.0.0.1 "$port"

home="$work/home"
client_home "$cli" "$home" "$threads"

seconds() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { print b - a }'; }
rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / s / 1e6 }'; }
# time's figures: wall seconds, user + system seconds, peak KiB.
cpu() { awk '{ printf "%.2f", $2 + $3 }' "$1"; }

echo "pure-ftpd on loopback, $size_mib MiB, threads: ${threads:-default}, $cores cores"
printf '%-7s %9s %9s %9s | %8s %8s %8s %8s %7s %7s %10s %8s\n' data "up MB/s" "zlib9x.9" \
  "up CPU s" "pickup s" "RETR s" "decode s" "ideal s" "/RETR" "/ideal" "pick CPU s" "peak MiB"
for kind in text random; do
  file="$work/$kind.bin"
  make_file "$kind" "$file" "$size_mib"
  bytes=$(stat -c %s "$file")

  start=$(seconds)
  /usr/bin/time -f '%e %U %S %M' -o "$work/send.time" \
    "$cli" --home "$home" send "$file" --to bench@example.com >"$work/send.out"
  up=$(since "$start")
  file_id="$(sed -n 's/^File ID: //p' "$work/send.out")"

  start=$(seconds)
  /usr/bin/time -f '%e %U %S %M' -o "$work/pickup.time" \
    "$cli" --home "$home" pickup "$file_id" --overwrite >"$work/pickup.out"
  down=$(since "$start")
  cmp -s "$file" "$(cat "$work/pickup.out")" || { echo "pickup of $kind differs" >&2; exit 1; }
  rm -f "$(cat "$work/pickup.out")"

  # The stored bytes as one file of the same account, fetched by one plain RETR.
  folder="$work/service/ftp/$file_id"
  chunks=$(ls "$folder" | grep -vx zv.info | sort -V)
  (cd "$folder" && cat $chunks >"$work/stored.bin")
  mv "$work/stored.bin" "$folder/stored.bin"
  chown 65534:65534 "$folder/stored.bin"
  password="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["uploads"][sys.argv[2]]["ftppassword"])' \
    "$work/service/state.json" "$file_id")"
  sync
  start=$(seconds)
  curl -s -o "$work/retr.bin" "ftp://$file_id:$password@127.0.0.1:$port/stored.bin"
  sync "$work/retr.bin"
  retr=$(since "$start")
  cmp -s "$folder/stored.bin" "$work/retr.bin" || { echo "RETR of $kind differs" >&2; exit 1; }
  rm -f "$work/retr.bin" "$folder/stored.bin"
  decode=$( (cd "$folder" && "$build/bench/inflate_time" $chunks) | awk '{ print $1 }')
  ideal=$(awk -v r="$retr" -v d="$decode" 'BEGIN { print r + d }')

  zlib9=$("$build/bench/zlib_rate" "$file")
  printf '%-7s %9s %9s %9s | %8.2f %8.2f %8.2f %8.2f %7.2f %7.2f %10s %8d\n' "$kind" \
    "$(rate "$bytes" "$up")" "$(awk -v z="$zlib9" -v c="$cores" 'BEGIN { printf "%.1f", 0.9 * z * c }')" \
    "$(cpu "$work/send.time")" "$down" "$retr" "$decode" "$ideal" \
    "$(awk -v a="$down" -v b="$retr" 'BEGIN { print a / b }')" \
    "$(awk -v a="$down" -v b="$ideal" 'BEGIN { print a / b }')" "$(cpu "$work/pickup.time")" \
    $(( $(awk '{ print $4 }' "$work/pickup.time") / 1024 ))
  rm -f "$file"
done
echo "Targets: random: pickup s / RETR s <= 1.3; text: pickup s / ideal s <= 1.3, where ideal is"
echo "one plain RETR of the stored bytes plus one core inflating them; upload MB/s >= zlib9x.9"
echo "(0.9 x cores x one core's zlib level 9)."
