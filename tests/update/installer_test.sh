#!/usr/bin/env bash
# The installer of this build, without a display: it installs into the folder it is given,
# or into the user's data folder, adds the program to the desktop's menu, and refuses
# parameters it does not know.
#
#   tests/update/installer_test.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*" >&2
  exit 1
}

export HOME="$work/home"
unset XDG_DATA_HOME
mkdir -p "$HOME"
BUILD_DIR="$build" "$root/scripts/package.sh" --no-build --output "$work/package" >/dev/null
installer="$work/package/ZV_Start.exe"
version="$(cat "$work/package/version.txt")"
[ "$version" = "$("$build/src/zorvane-cli" version)" ] || fail "the package is not the build's version"

# Both files are signed, by default with the development key, or with the key given.
signed_by() {  # PUBLIC_KEY FOLDER
  local name
  for name in version.txt ZV_Start.exe; do
    [ "$(stat -c %s "$2/$name.sig")" = 64 ] || return 1
    openssl pkeyutl -verify -rawin -pubin -inkey "$1" -in "$2/$name" -sigfile "$2/$name.sig" \
      >/dev/null 2>&1 || return 1
  done
}
development="$root/keys/development-update-key.pub.pem"
signed_by "$development" "$work/package" || fail "the package is not signed with the development key"
openssl genpkey -algorithm ed25519 -out "$work/release-key.pem"
openssl pkey -in "$work/release-key.pem" -pubout -out "$work/release-key.pub.pem"
BUILD_DIR="$build" "$root/scripts/package.sh" --no-build --key "$work/release-key.pem" \
  --output "$work/release" >/dev/null
signed_by "$work/release-key.pub.pem" "$work/release" || fail "the package is not signed with --key"
if signed_by "$development" "$work/release"; then fail "--key signs with the development key"; fi

# The update centre's way: silent, into the program's folder.
app="$work/a folder with \"quotes\" and \$dollars"
"$installer" /SILENT /DIR="$app" /NOSTART >"$work/out" 2>&1 || { cat "$work/out"; fail "install"; }
grep -q "^Installing" "$work/out" && fail "a silent install talks"
for file in zorvane zorvane-cli; do
  [ -x "$app/$file" ] || fail "$file is not installed as a program"
done
[ "$("$app/zorvane-cli" version)" = "$version" ] || fail "the installed client is not $version"
entry="$HOME/.local/share/applications/zorvane.desktop"
grep -qxF 'Exec="'"$work"'/a folder with \"quotes\" and \$dollars/zorvane"' "$entry" ||
  fail "the menu entry does not quote the program's path: $(grep Exec "$entry")"
grep -qxF "Icon=$app/zorvane.png" "$entry" || fail "the menu entry has no icon"
cmp -s "$app/zorvane.png" "$root/src/resources/black_hole.png" || fail "the icon is not installed"
grep -qxF "Name=Zorvane" "$entry" || fail "the menu entry has no name"

# A second install over the first replaces the programs, however they are running.
"$app/zorvane-cli" --home "$app" set UserName demo >/dev/null
"$installer" /SILENT /DIR="$app" /NOSTART >/dev/null 2>&1 || fail "reinstall"
[ "$("$app/zorvane-cli" --home "$app" get UserName)" = demo ] || fail "the settings were lost"

# A person's way: without a folder, into the user's data folder, saying what it does.
"$installer" /NOSTART </dev/null >"$work/out" 2>&1 || { cat "$work/out"; fail "default install"; }
grep -qF "Installing Zorvane $version into $HOME/.local/share/zorvane" "$work/out" ||
  fail "the default install does not say where it goes"
[ -x "$HOME/.local/share/zorvane/zorvane" ] || fail "not installed into the data folder"

if "$installer" /SILENT /BOGUS >"$work/out" 2>&1; then fail "an unknown parameter was taken"; fi
grep -q "Unknown parameter: /BOGUS" "$work/out" || fail "an unknown parameter is not named"
if "$installer" /SILENT /DIR=relative/path /NOSTART >"$work/out" 2>&1; then
  fail "a relative folder was taken"
fi
echo "The installer of Zorvane $version works."
