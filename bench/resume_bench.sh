#!/usr/bin/env bash
# Cancels a pickup (Ctrl-C) when about half of its chunks are written and picks the file up
# again into the same folder: how many files each run fetched from the FTP server (the
# reference service's RETR counter: the info file and the chunks) and how long each took.
# Usage: bench/resume_bench.sh [SIZE_MIB]   (default 256; the chunks are of 1 MiB)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
size_mib="${1:-256}"
BUILD_DIR="$build" "$root/scripts/build.sh" zorvane-cli >/dev/null
cli="$build/src/zorvane-cli"

work="$(mktemp -d)"
. "$root/scripts/reference-service.sh"
. "$root/bench/client.sh"
start_reference_service "$work/service"
trap 'kill "$SERVICE_PID" 2>/dev/null; wait "$SERVICE_PID" 2>/dev/null; rm -rf "$work"' EXIT

home="$work/home"
client_home "$cli" "$home"
file="$work/resume.bin"
make_file random "$file" "$size_mib"
file_id="$("$cli" --home "$home" send "$file" --to bench@example.com | sed -n 's/^File ID: //p')"

seconds() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(seconds)" 'BEGIN { printf "%.2f", b - a }'; }
retr() { curl -s "$SERVICE_HTTP/_test/stats" | sed -n 's/^retr=//p' | tr -d '\r'; }
# The record beside the part file: its first line names the file, each further one a chunk.
# It gets its lines in batches, and all of them when the pickup ends.
record="$home/received/resume.bin.zvpart.chunks"
written() { if [ -f "$record" ]; then echo $(($(wc -l <"$record") - 1)); else echo 0; fi; }

before=$(retr)
start=$(seconds)
"$cli" --home "$home" pickup "$file_id" >/dev/null 2>"$work/first.err" &
pid=$!
# Half of the chunks fetched (the info file is one fetch too).
while [ $(($(retr) - before)) -le $((size_mib / 2)) ] && kill -0 "$pid" 2>/dev/null; do sleep 0.02; done
kill -INT "$pid"
status=0
wait "$pid" || status=$?
first_time=$(since "$start")
first_retr=$(($(retr) - before))
kept=$(written)

before=$(retr)
start=$(seconds)
target="$("$cli" --home "$home" pickup "$file_id")"
second_time=$(since "$start")
second_retr=$(($(retr) - before))
cmp -s "$file" "$target" || { echo "the resumed pickup differs" >&2; exit 1; }

printf '%-28s %8s %14s %10s\n' run "seconds" "RETR commands" "exit"
printf '%-28s %8s %14s %10s\n' "pickup, Ctrl-C at half" "$first_time" "$first_retr" "$status"
printf '%-28s %8s %14s %10s\n' "pickup again" "$second_time" "$second_retr" 0
echo "$size_mib chunks of 1 MiB; $kept were written and checked when the first run ended."
