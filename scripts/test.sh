#!/usr/bin/env bash
# Sets up the machine, builds Zorvane and runs every test; then runs every test again
# under the sanitizers (scripts/sanitize.sh) and each fuzz target for a short while
# (scripts/fuzz.sh). Any failing step fails the script; the last line says how it went.
#
# SANITIZE_REPEAT (default 50) and FUZZ_SECONDS (default 20) set the repetitions of the
# cancel, failure and stop tests and the time of each fuzz target; SANITIZE=0 or FUZZ=0
# leave those steps out.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"

step="setup"
trap 'status=$?; [ $status -eq 0 ] || echo "Tests FAILED in step: $step (exit status $status)"' EXIT
"$root/scripts/setup.sh"

step="build and test"
BUILD_DIR="$build" "$root/scripts/build.sh"
(cd "$build" && ctest --output-on-failure --timeout 600 -j 2) | tee "$build/ctest-summary.txt"
summary="$(grep -E 'tests passed' "$build/ctest-summary.txt" | tail -n 1)"

if [ "${SANITIZE:-1}" != 0 ]; then
  step="sanitizers"
  "$root/scripts/sanitize.sh" "${SANITIZE_REPEAT:-50}"
  summary="$summary; sanitizers passed"
fi
if [ "${FUZZ:-1}" != 0 ]; then
  step="fuzzing"
  "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}"
  summary="$summary; fuzz targets passed"
fi
echo "All tests passed: $summary."
