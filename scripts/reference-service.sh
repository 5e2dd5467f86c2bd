# Sourced by scripts that need the reference service: start_reference_service DIR [OPTION...]
# starts it on free loopback ports with its data in DIR and the service's further options,
# sets SERVICE_HTTP and SERVICE_FTP, and stops it when the script exits.
start_reference_service() {
  local data="$1" ready
  shift
  ready="$(mktemp -u)"
  mkfifo "$ready"
  /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/../service/zv_service.py" --data "$data" "$@" >"$ready" &
  SERVICE_PID=$!
  trap 'kill "$SERVICE_PID" 2>/dev/null; wait "$SERVICE_PID" 2>/dev/null; true' EXIT
  local line
  read -r line <"$ready"
  rm -f "$ready"
  SERVICE_HTTP="$(echo "$line" | sed -n 's/.* http=\([^ ]*\).*/\1/p')"
  SERVICE_FTP="$(echo "$line" | sed -n 's/.* ftp=\([^ ]*\).*/\1/p')"
}
