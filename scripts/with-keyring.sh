#!/usr/bin/env bash
# Runs a command with a keyring of its own, unlocked, as on a person's desktop:
#   scripts/with-keyring.sh [--on-this-bus] COMMAND [ARGUMENTS...]
# Starts gnome-keyring-daemon (the Secret Service) with a fresh "login" keyring, kept in a
# temporary folder and unlocked, on a private D-Bus session bus (or, with --on-this-bus, on
# the session bus of the caller, which must be private too: the daemon takes the Secret
# Service's name there); runs COMMAND; stops the daemon and removes its folder when COMMAND
# ends, on failure too. Exits with COMMAND's status.
set -uo pipefail

if [ "${1:-}" = "--on-this-bus" ]; then
  shift
else
  exec dbus-run-session -- "$0" --on-this-bus "$@"
fi

work="$(mktemp -d)"
daemon=""
cleanup() {
  if [ -n "$daemon" ]; then
    kill "$daemon" 2>/dev/null
    wait "$daemon" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The keyring files and the daemon's control socket stay in the temporary folder, so that
# neither the person's keyring nor another test's daemon is touched. The password unlocks
# the new keyring; nobody needs to know it.
mkdir -m 700 "$work/data" "$work/runtime"
head -c 24 /dev/urandom | base64 | tr -d '\n' |
  XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" \
    gnome-keyring-daemon --foreground --unlock --components=secrets >"$work/daemon.log" 2>&1 &
daemon=$!

# Ready once the Secret Service's name has its owner on the bus.
ready=""
for _ in $(seq 1 200); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q "boolean true"; then
    ready=1
    break
  fi
  kill -0 "$daemon" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$ready" ]; then
  echo "with-keyring.sh: the keyring did not start" >&2
  cat "$work/daemon.log" >&2
  exit 1
fi

"$@"
