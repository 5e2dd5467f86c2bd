#!/usr/bin/env bash
# Builds the Linux installer of Zorvane: a self-extracting archive (makeself) of the desktop
# program and the command-line client. Run without arguments, the installer asks for a
# folder; the update centre runs it as
#
#   ZV_Start.exe /SILENT /DIR="<the program's folder>"
#
# and it installs there, adds the program to the desktop's menu and starts it with
# "/installed" (see scripts/installer/install.sh).
#
#   scripts/package.sh [--version MAJOR.MINOR.RELEASE.BUILD] [--output FOLDER] [--no-build]
#                      [--key KEY_FILE]
#
# Writes FOLDER/ZV_Start.exe and FOLDER/version.txt, the two files of the update server's
# "/update/" folder (default FOLDER: package/ in the build folder), and their signatures
# ZV_Start.exe.sig and version.txt.sig (service/sign_release.sh), made with KEY_FILE (default:
# the development key, keys/development-update-key.pem). --version gives the packaged
# programs another version than the build's, as one stamps a release. --no-build packages
# the programs as they are in the build folder ($BUILD_DIR, default build/).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
version=""
output="$build/package"
key="$root/keys/development-update-key.pem"
build_first=1
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) build_first=0; shift ;;
    --version) version="$2"; shift 2 ;;
    --output) output="$2"; shift 2 ;;
    --key) key="$2"; shift 2 ;;
    *) echo "package.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ -n "$version" ] && ! [[ "$version" =~ ^[0-9]{1,5}(\.[0-9]{1,5}){3}$ ]]; then
  echo "package.sh: a version is four numbers joined by \".\", not $version" >&2
  exit 2
fi

if [ "$build_first" = 1 ]; then
  BUILD_DIR="$build" "$root/scripts/build.sh" zorvane zorvane-cli >/dev/null
fi

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
for program in zorvane zorvane-cli; do
  # Debug information stays in the build; the version section stays in the program.
  strip --strip-debug -o "$stage/$program" "$build/src/$program"
  if [ -n "$version" ]; then
    printf '%s' "$version" >"$stage/version"
    objcopy --update-section .zorvane.version="$stage/version" "$stage/$program"
  fi
done
rm -f "$stage/version"
# The version the programs report, which must be one and the same.
versions=()
for program in zorvane zorvane-cli; do
  objcopy --dump-section .zorvane.version="$stage/.version" "$stage/$program" 2>/dev/null ||
    { echo "package.sh: $program carries no version" >&2; exit 1; }
  versions+=("$(cat "$stage/.version")")
  rm -f "$stage/.version"
done
version="${versions[0]}"
[ "${versions[1]}" = "$version" ] ||
  { echo "package.sh: the programs' versions differ: ${versions[*]}" >&2; exit 1; }
cp "$root/src/resources/black_hole.png" "$stage/zorvane.png"
cp "$root/scripts/installer/install.sh" "$stage/install.sh"
chmod 755 "$stage/install.sh" "$stage/zorvane" "$stage/zorvane-cli"
printf '%s' "$version" >"$stage/VERSION"

mkdir -p "$output"
makeself --quiet --nox11 --noprogress --tar-quietly "$stage" "$output/ZV_Start.exe" \
  "Zorvane $version" ./install.sh >/dev/null
printf '%s' "$version" >"$output/version.txt"
"$root/service/sign_release.sh" "$key" "$output" >/dev/null
echo "$output/ZV_Start.exe: installer of Zorvane $version"
