#!/usr/bin/env bash
# Sets up the machine, builds Zorvane and runs its main job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
BUILD_DIR="$build" "$root/scripts/build.sh" zorvane-cli
home="$(mktemp -d)"
cli="$build/src/zorvane-cli"
echo "Zorvane $("$cli" version), application folder $home"
"$cli" --home "$home" set ThreadsCount 8
echo "ThreadsCount = $("$cli" --home "$home" get ThreadsCount)"
echo "--- $home/Settings.ini"
cat "$home/Settings.ini"
