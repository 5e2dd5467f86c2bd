#!/usr/bin/env bash
# Sends and picks up generated text-like and random files over a wide-area link: pure-ftpd
# in a network namespace of its own, reached through bench/link_emu (a rate-limited,
# delayed link of TUN devices), the reference service handing out its accounts. Each link
# is timed with the client's default settings and with 8 and 16 threads; on the same link
# and the same stored bytes it times what a user might pick instead: lftp
# (`mirror -R --parallel=4`, `pget -n 4`) and rclone's FTP backend (`--transfers 4`; its
# `--multi-thread-streams` cannot fetch from pure-ftpd, see below). Prints MB/s of the file, the share of the link's rate that
# the bytes on the wire took, and the client's processor time.
# Usage: bench/link_bench.sh [SIZE_MIB] [LINKS] [KINDS]
#   LINKS: "RATE_MBIT/RTT_MS ..." (default "100/50 1000/10"); KINDS: "text random" (default)
#   or one of them. Needs root. ZORVANE_CLI=PATH times another build of the client;
#   CLIENT_ONLY=1 times the client with its default settings only, not the other tools.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
size_mib="${1:-256}"
links="${2:-100/50 1000/10}"
kinds="${3:-text random}"
[ "$(id -u)" -eq 0 ] || { echo "link_bench.sh needs root (network namespaces)" >&2; exit 1; }
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" zorvane-cli link_emu >/dev/null
cli="${ZORVANE_CLI:-$build/src/zorvane-cli}"  # another build of the client to compare

ns="zvlink$$"
near="zvn$$"
far="zvf$$"
server=10.213.0.2
port=2121
work="$(mktemp -d)"
EMU_PID=""
. "$root/scripts/reference-service.sh"
. "$root/bench/pure-ftpd.sh"
. "$root/bench/client.sh"
stop_link() {
  stop_pure_ftpd
  if [ -n "$EMU_PID" ]; then
    kill "$EMU_PID" 2>/dev/null || true
    wait "$EMU_PID" 2>/dev/null || true
    EMU_PID=""
  fi
}
http_pid=""
cleanup() {
  [ -z "$http_pid" ] || kill "$http_pid" 2>/dev/null || true
  stop_link
  ip netns del "$ns" 2>/dev/null || true
  kill "$SERVICE_PID" 2>/dev/null || true
  wait "$SERVICE_PID" 2>/dev/null || true
  rm -rf "$work"
}
start_reference_service "$work/service" --ftp-address "$server:$port"
trap cleanup EXIT
ip netns add "$ns"
ip netns exec "$ns" ip link set lo up

start_link() {
  local mbit="$1" rtt="$2" ready
  ready="$(mktemp -u)"
  mkfifo "$ready"
  # Ahead of other work on the machine, so that the link keeps its timing.
  nice -n -10 "$build/bench/link_emu" "$near" "$far" "/run/netns/$ns" "$mbit" "$rtt" >"$ready" &
  EMU_PID=$!
  read -r _ <"$ready"
  rm -f "$ready"
  ip addr add 10.213.0.1/30 dev "$near"
  ip link set "$near" up
  ip netns exec "$ns" ip addr add "$server/30" dev "$far"
  ip netns exec "$ns" ip link set "$far" up
  start_pure_ftpd "$work/service" "$server" "$port" "$ns"
}

settings="default 8 16"
[ -z "${CLIENT_ONLY:-}" ] || settings="default"
for setting in $settings; do
  client_home "$cli" "$work/home-$setting" "${setting#default}"
done
for kind in $kinds; do
  make_file "$kind" "$work/$kind.bin" "$size_mib"
done

seconds() { date +%s.%N; }
# Runs the command under time(1); sets WALL and CPU (user + system seconds).
timed() {
  local start
  start=$(seconds)
  /usr/bin/time -f '%U %S' -o "$work/time" "$@"
  WALL=$(awk -v a="$start" -v b="$(seconds)" 'BEGIN { print b - a }')
  CPU=$(awk '{ printf "%.1f", $1 + $2 }' "$work/time")
}
password_of() {
  python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["uploads"][sys.argv[2]]["ftppassword"])' \
    "$work/service/state.json" "$1"
}
# row TOOL DIRECTION DATA FILE_BYTES WIRE_BYTES
row() {
  awk -v t="$1" -v d="$2" -v k="$3" -v f="$4" -v w="$5" -v s="$WALL" -v c="$CPU" -v r="$RATE" \
    'BEGIN { printf "%-22s %-7s %-7s %8.2f %9.1f %9.1f %7.0f%% %7s\n", t, d, k, s, f / s / 1e6,
             w / s / 1e6, 100 * w / s / (r * 1e6 / 8), c }'
}

for link in $links; do
  RATE="${link%/*}"
  rtt="${link#*/}"
  start_link "$RATE" "$rtt"
  echo
  echo "Link: $RATE Mbit/s, $rtt ms round trip ($(awk -v r="$RATE" 'BEGIN { print r / 8 }') MB/s), $size_mib MiB files"
  printf '%-22s %-7s %-7s %8s %9s %9s %8s %7s\n' tool way data seconds "file MB/s" "wire MB/s" \
    "of link" "CPU s"
  for kind in $kinds; do
    file="$work/$kind.bin"
    bytes=$(stat -c %s "$file")
    for setting in $settings; do
      home="$work/home-$setting"
      timed "$cli" --home "$home" send "$file" --to bench@example.com >"$work/send.out"
      file_id="$(sed -n 's/^File ID: //p' "$work/send.out")"
      folder="$work/service/ftp/$file_id"
      wire=$(cat "$folder"/* | wc -c)
      row "zorvane $setting" send "$kind" "$bytes" "$wire"
      timed "$cli" --home "$home" pickup "$file_id" --overwrite >"$work/pickup.out"
      cmp -s "$file" "$(cat "$work/pickup.out")" || { echo "pickup of $kind differs" >&2; exit 1; }
      rm -f "$(cat "$work/pickup.out")"
      row "zorvane $setting" pickup "$kind" "$bytes" "$wire"
      [ "$setting" = default ] && default_id="$file_id"
    done

    [ -z "${CLIENT_ONLY:-}" ] || continue
    # The other tools move the same stored bytes: the chunks as files, and as one file.
    folder="$work/service/ftp/$default_id"
    password="$(password_of "$default_id")"
    rm -rf "$work/chunks" && mkdir "$work/chunks"
    find "$folder" -maxdepth 1 -type f ! -name zv.info -exec cp {} "$work/chunks/" \;
    stored=$(cat "$work/chunks"/* | wc -c)
    cat $(ls -d "$work/chunks"/* | sort -V) >"$folder/stored.bin"
    chown 65534:65534 "$folder/stored.bin"
    # Without ABOR: pure-ftpd's reply to it can leave lftp waiting for minutes.
    lftp_open="set cmd:fail-exit true; set ftp:ssl-allow no; set net:max-retries 2;
      set ftp:use-abor no; set net:timeout 30;
      set xfer:clobber on; open -u $default_id,$password -p $port $server"
    timed lftp -c "$lftp_open; mirror -R --parallel=4 $work/chunks lftp-up" >/dev/null
    row "lftp mirror -R -P 4" send "$kind" "$stored" "$stored"
    timed lftp -c "$lftp_open; pget -n 4 stored.bin -o $work/lftp.bin" >/dev/null
    cmp -s "$folder/stored.bin" "$work/lftp.bin" || { echo "lftp pget differs" >&2; exit 1; }
    rm -f "$work/lftp.bin"
    row "lftp pget -n 4" pickup "$kind" "$stored" "$stored"
    remote=":ftp,host=$server,port=$port,user=$default_id,pass=$(rclone obscure "$password"):"
    export RCLONE_CONFIG="$work/rclone.conf"
    timed rclone copy -q --transfers 4 "$work/chunks" "${remote}rclone-up"
    row "rclone --transfers 4" send "$kind" "$stored" "$stored"
    # rclone's ranged reads (--multi-thread-streams) end each part with ABOR, after which
    # pure-ftpd's extra 150 reply desynchronises rclone, so the fetch runs file by file.
    rm -rf "$work/rclone-get"
    timed rclone copy -q --transfers 4 "${remote}lftp-up" "$work/rclone-get"
    cmp -s <(cat $(ls -d "$work/rclone-get"/* | sort -V)) "$folder/stored.bin" ||
      { echo "rclone copy differs" >&2; exit 1; }
    rm -rf "$work/rclone-get"
    row "rclone --transfers 4" pickup "$kind" "$stored" "$stored"
    # The most that one new TCP connection per chunk, four at a time, leaves of the link:
    # curl fetches the chunks from a plain HTTP/1.0 server, which closes the connection after
    # each file, with only a connect and one request between files (an FTP fetch needs at
    # least a passive-mode reply besides).
    ip netns exec "$ns" /usr/bin/python3 -m http.server -d "$work/chunks" -b "$server" 8080 \
      >/dev/null 2>&1 &
    http_pid=$!
    until curl -sf -o /dev/null "http://$server:8080/"; do sleep 0.2; done
    rm -rf "$work/http" && mkdir "$work/http"
    timed sh -c "ls '$work/chunks' | sed 's|^|http://$server:8080/|' |
      xargs -P 4 -n 16 curl -sf --remote-name-all --output-dir '$work/http'"
    kill "$http_pid" && wait "$http_pid" 2>/dev/null || true
    cmp -s <(cat $(ls -d "$work/http"/* | sort -V)) "$folder/stored.bin" ||
      { echo "curl over HTTP differs" >&2; exit 1; }
    row "curl HTTP, conn/chunk" pickup "$kind" "$stored" "$stored"
  done
  stop_link
done
echo
echo "Targets: over 100 Mbit/s at 50 ms, random data with default settings: >= 90% of the link"
echo "and no slower than lftp and rclone; over 1 Gbit/s at 10 ms: the share and what bounds it."
echo "\"curl HTTP, conn/chunk\" is the ceiling of four streams that open a TCP connection per chunk."
