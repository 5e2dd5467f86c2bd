#!/usr/bin/env bash
# Sends and picks up generated files through the local reference service with default
# settings, and measures beside them, on the same files and the same FTP server:
#   upload:  pigz -9 -p CORES | openssl enc -aes-256-ecb | curl -T -
#   pickup:  curl | openssl enc -d -aes-256-ecb | gzip -d
#   and one core running zlib level 9 on 1 MiB chunks of the file.
# Usage: bench/transfer_bench.sh [SIZE_MIB]   (default 256)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
size_mib="${1:-256}"
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" zorvane-cli zlib_rate >/dev/null
cli="$build/src/zorvane-cli"
cores="$(nproc)"

work="$(mktemp -d)"
. "$root/scripts/reference-service.sh"
. "$root/bench/client.sh"
start_reference_service "$work/service"
trap 'kill "$SERVICE_PID" 2>/dev/null; wait "$SERVICE_PID" 2>/dev/null; rm -rf "$work"' EXIT
http="$SERVICE_HTTP"
ftp="$SERVICE_FTP"

home="$work/home"
client_home "$cli" "$home"

seconds() { date +%s.%N; }
rate() { awk -v b="$1" -v s="$2" 'BEGIN { printf "%.1f", b / s / 1e6 }'; }
key="000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"

printf '%-8s %12s %12s %12s %12s %10s %10s %12s\n' data "upload MB/s" "pigz MB/s" "pickup MB/s" \
  "curl MB/s" "peak MiB" "mem goal" "1-core zlib9"
for kind in text random; do
  file="$work/$kind.bin"
  make_file "$kind" "$file" "$size_mib"
  bytes=$(stat -c %s "$file")

  start=$(seconds)
  /usr/bin/time -f %M -o "$work/send.mem" "$cli" --home "$home" send "$file" --to bench@example.com >"$work/send.out"
  up=$(awk -v a="$start" -v b="$(seconds)" 'BEGIN { print b - a }')
  file_id="$(sed -n 's/^File ID: //p' "$work/send.out")"

  start=$(seconds)
  /usr/bin/time -f %M -o "$work/pickup.mem" "$cli" --home "$home" pickup "$file_id" --overwrite >"$work/pickup.out"
  down=$(awk -v a="$start" -v b="$(seconds)" 'BEGIN { print b - a }')
  cmp -s "$file" "$(cat "$work/pickup.out")" || { echo "pickup of $kind differs" >&2; exit 1; }
  rm -f "$(cat "$work/pickup.out")"

  # The pipelines, on an FTP account of their own.
  account="$(curl -s -d "username=demo&password=demo&to=bench%40example.com" "$http/ftpusers/upload.php")"
  user="$(echo "$account" | sed -n 's/^ftpuser=//p' | tr -d '\r')"
  pass="$(echo "$account" | sed -n 's/^ftppassword=//p' | tr -d '\r')"
  url="ftp://$user:$pass@$ftp/pipeline.bin"
  start=$(seconds)
  pigz -9 -p "$cores" <"$file" | openssl enc -aes-256-ecb -K "$key" -nosalt | curl -s -T - "$url"
  pipe_up=$(awk -v a="$start" -v b="$(seconds)" 'BEGIN { print b - a }')
  start=$(seconds)
  curl -s "$url" | openssl enc -d -aes-256-ecb -K "$key" -nosalt | gzip -d >"$work/pipeline.out"
  pipe_down=$(awk -v a="$start" -v b="$(seconds)" 'BEGIN { print b - a }')
  cmp -s "$file" "$work/pipeline.out" || { echo "pipeline of $kind differs" >&2; exit 1; }
  rm -f "$work/pipeline.out"

  zlib1=$("$build/bench/zlib_rate" "$file")
  peak=$(( $(sort -n "$work/send.mem" "$work/pickup.mem" | tail -1) / 1024 ))
  threads=4 chunk=1
  goal=$(( 64 + threads * (2 * chunk + chunk) ))
  printf '%-8s %12s %12s %12s %12s %10s %10s %12s\n' "$kind" "$(rate "$bytes" "$up")" \
    "$(rate "$bytes" "$pipe_up")" "$(rate "$bytes" "$down")" "$(rate "$bytes" "$pipe_down")" \
    "$peak" "$goal" "$zlib1"
  rm -f "$file"
done
echo "Targets: upload >= pigz pipeline and >= 0.8 x $cores cores x 1-core zlib9; pickup >= curl pipeline;"
echo "peak memory <= 64 MiB + threads x (2 x chunk + encoded chunk)."
