#!/usr/bin/env bash
# The update round trip on a display of its own (run it through scripts/with-display.sh):
# a program installed by the installer of this build finds a later version on the
# reference service. First the service hands out a shell script in place of the signed
# installer, as an attacker on the network would: the program refuses to run it, says so
# and goes on. Then, with the signed installer, it downloads and starts it when the user
# takes it, and ends; the installed copy comes up with "/installed", removes the leftover
# download and is the later version.
#
#   tests/update/update_roundtrip.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"

work="$(mktemp -d)"
service_pid=""
program_pids=()
cleanup() {
  local pid
  for pid in "${program_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -z "$service_pid" ] || kill "$service_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*" >&2
  if [ -f "$app/Zorvane.log" ]; then
    echo "--- the program's log:" >&2
    cat "$app/Zorvane.log" >&2
  fi
  exit 1
}

# Waits up to $1 seconds for the command that follows to succeed. The command's words are
# expanded once, here: what must be looked at anew each time goes through eval.
wait_for() {
  local seconds="$1"
  shift
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

# Whether process $1 still runs (an ended child that is not yet waited for does not).
running() {
  local state
  state="$(ps -o stat= -p "$1" 2>/dev/null)" || return 1
  [[ "$state" != Z* ]]
}

# The processes that run the program file $1, by their ids.
pids_of() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$1" ] && basename "$(dirname "$exe")"
  done
  return 0
}

# The installer's changes stay in this test's own home.
export HOME="$work/home"
export XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME"
app="$work/installed program"  # a folder name with a blank, as people choose them

echo "Packaging this build and a later version of it..."
BUILD_DIR="$build" "$root/scripts/package.sh" --no-build --output "$work/current" >/dev/null
current="$(cat "$work/current/version.txt")"
IFS=. read -r major minor release number <<<"$current"
later="$major.$minor.$release.$((number + 1))"
BUILD_DIR="$build" "$root/scripts/package.sh" --no-build --version "$later" --output "$work/later" >/dev/null
echo "Installed version $current, offered version $later"

"$work/current/ZV_Start.exe" /SILENT /DIR="$app" /NOSTART >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; fail "the installer of $current failed"; }
for file in zorvane zorvane-cli; do
  [ -x "$app/$file" ] || fail "$file was not installed"
done
entry="$XDG_DATA_HOME/applications/zorvane.desktop"
grep -qxF "Exec=\"$app/zorvane\"" "$entry" || fail "the menu entry does not start the program"
grep -qxF "Icon=$app/zorvane.png" "$entry" || fail "the menu entry has no icon"
[ -s "$app/zorvane.png" ] || fail "the icon was not installed"
[ "$("$app/zorvane-cli" version)" = "$current" ] || fail "the installed client is not $current"

# The reference service offers the later version.
ready="$work/ready"
mkfifo "$ready"
/usr/bin/python3 "$root/service/zv_service.py" --data "$work/service" >"$ready" &
service_pid=$!
read -r line <"$ready"
http="$(echo "$line" | sed -n 's/.* http=\([^ ]*\).*/\1/p')"
# The signed version file, and a script of the attacker's in place of the installer.
cp "$work/later/version.txt" "$work/later/version.txt.sig" "$work/later/ZV_Start.exe.sig" \
  "$work/service/update/"
marker="$work/attacker-ran"
printf '#!/bin/sh\ntouch "%s"\n' "$marker" >"$work/service/update/ZV_Start.exe"

# An account, so that the program comes up without its first-run wizard.
cli=("$app/zorvane-cli" --home "$app")
"${cli[@]}" set ServiceURL "$http" >/dev/null
"${cli[@]}" set UserName demo >/dev/null
"${cli[@]}" set Password demo >/dev/null
"${cli[@]}" set NoSound 1 >/dev/null

# Starts the installed program and waits for its update centre to offer $later; the user
# takes it ("Install updates" is the window's default button).
install_offered_update() {
  "$app/zorvane" >>"$work/current.out" 2>&1 &
  old_pid=$!
  program_pids+=("$old_pid")
  window="$(timeout 60 xdotool search --sync --name '^Software update center$' | head -1)" ||
    fail "the update centre did not show the later version"
  grep -q "Version on server: $later" "$app/Zorvane.log" || fail "the check was not logged"
  xdotool windowactivate --sync "$window" 2>/dev/null || true
  sleep 0.5
  xdotool key Return
}

echo "Starting Zorvane $current, with an installer that is not the signed one on the service..."
install_offered_update
refused() { grep -q "ESignatureError: ZV_Start.exe is not signed by a trusted key" "$app/Zorvane.log"; }
wait_for 60 refused || fail "the unsigned installer was not refused"
sleep 1
running "$old_pid" || fail "the program ended after refusing the installer"
[ ! -e "$marker" ] || fail "the attacker's installer ran"
! compgen -G "$app/.zorvane-update-*" >/dev/null || fail "the refused download was left behind"
kill "$old_pid"
wait_for 30 eval '! running "$old_pid"' || fail "the program did not end on SIGTERM"
wait "$old_pid" 2>/dev/null || true
program_pids=()

echo "Starting Zorvane $current again, with the signed installer on the service..."
cp "$work/later/ZV_Start.exe" "$work/service/update/"
install_offered_update

wait_for 60 eval '! running "$old_pid"' || fail "the program did not end for its installer"
wait "$old_pid" 2>/dev/null || true  # a sanitized build may report at its exit
program_pids=()

echo "Waiting for the installed copy..."
wait_for 60 eval 'test -n "$(pids_of "$app/zorvane")"' || fail "the installed copy did not start"
program_pids=($(pids_of "$app/zorvane"))
leftovers() { compgen -G "$app/.zorvane-update-*" >/dev/null; }
wait_for 30 eval '! leftovers' || fail "the installed copy left the installer behind"
[ "$("$app/zorvane-cli" version)" = "$later" ] || fail "the installed client is not $later"
# Into a copy: without an output file objcopy rewrites its input, the running program.
objcopy --dump-section .zorvane.version="$work/version" "$app/zorvane" "$work/zorvane.copy"
[ "$(cat "$work/version")" = "$later" ] || fail "the installed program is not $later"

# The new copy checks at its start too and finds itself up to date: no update offered.
checks() { [ "$(grep -c "Version on server: $later" "$app/Zorvane.log")" -ge 3 ]; }
wait_for 60 checks || fail "the installed copy did not check for updates"
sleep 1
! xdotool search --name '^Software update center$' >/dev/null ||
  fail "the installed copy offers the update again"
[ "$(grep -c "Download started..." "$app/Zorvane.log")" = 2 ] || fail "a third download started"
grep -q "The signature of ZV_Start.exe is valid" "$app/Zorvane.log" || fail "the installer was not verified"
[ ! -e "$marker" ] || fail "the attacker's installer ran"
grep -q "Downloaded [0-9]* bytes" "$app/Zorvane.log" || fail "the download was not logged"

for pid in "${program_pids[@]}"; do kill "$pid"; done
wait_for 30 eval 'test -z "$(pids_of "$app/zorvane")"' || fail "the installed copy did not end"
program_pids=()
echo "Zorvane $current updated itself to $later."
