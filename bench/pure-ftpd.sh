# Sourced by the benchmarks: start_pure_ftpd DATA ADDRESS PORT [NETNS] starts pure-ftpd on
# ADDRESS:PORT (inside network namespace NETNS when given) serving the reference service's
# FTP accounts the way the service hands them out: user = File ID, password = the upload's
# password, home = DATA/ftp/ID. Logins are checked against DATA/state.json by a small
# program behind pure-authd, so every upload the service opens is an account at once.
# Sets PURE_FTPD_PIDS; stop_pure_ftpd ends what start_pure_ftpd started. Needs root.

start_pure_ftpd() {
  local data="$1" address="$2" port="$3" netns="${4:-}"
  local run
  run="$(mktemp -d)"
  PURE_FTPD_RUN="$run"
  # pure-ftpd drops to the account's uid before it touches the folder, and the folders of
  # mktemp are private to root.
  chmod 755 "$data" "$(dirname "$data")"
  cat >"$run/auth.py" <<EOF
import json, os, sys
data = "$data"
user = os.environ.get("AUTHD_ACCOUNT", "")
password = os.environ.get("AUTHD_PASSWORD", "")
try:
    with open(os.path.join(data, "state.json")) as f:
        upload = json.load(f)["uploads"].get(user)
except (OSError, ValueError):
    upload = None
home = os.path.join(data, "ftp", user)
if upload is None or upload.get("ftppassword") != password or not os.path.isdir(home):
    print("auth_ok:-1\nend")
    sys.exit(0)
os.chown(home, 65534, 65534)
for name in os.listdir(home):
    os.chown(os.path.join(home, name), 65534, 65534)
print("auth_ok:1\nuid:65534\ngid:65534\ndir:%s\nend" % home)
EOF
  printf '#!/bin/sh\nexec /usr/bin/python3 %s\n' "$run/auth.py" >"$run/auth"
  chmod 755 "$run/auth"
  pure-authd -s "$run/authd.sock" -r "$run/auth" &
  PURE_FTPD_PIDS="$!"
  local wrap=()
  [ -n "$netns" ] && wrap=(ip netns exec "$netns")
  # -A: every account sees only its folder; -E: no anonymous logins; -H: no name look-ups;
  # -c/-C: room for every thread of a few clients side by side.
  "${wrap[@]}" pure-ftpd -S "$address,$port" -l "extauth:$run/authd.sock" -A -E -H \
    -c 200 -C 200 -p 40000:40999 >/dev/null 2>&1 &
  PURE_FTPD_PIDS="$PURE_FTPD_PIDS $!"
  local i
  for i in $(seq 100); do
    if "${wrap[@]}" bash -c "exec 3<>/dev/tcp/$address/$port" 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  echo "pure-ftpd did not start on $address:$port" >&2
  return 1
}

stop_pure_ftpd() {
  local pid child
  for pid in ${PURE_FTPD_PIDS:-}; do
    # Sessions outlive the listening process: they end first.
    for child in $(pgrep -P "$pid" || true); do kill "$child" 2>/dev/null || true; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  PURE_FTPD_PIDS=""
  [ -n "${PURE_FTPD_RUN:-}" ] && rm -rf "$PURE_FTPD_RUN"
  true
}
