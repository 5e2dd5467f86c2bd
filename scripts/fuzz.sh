#!/usr/bin/env bash
# Builds the libFuzzer targets (tests/fuzz) with clang into build-fuzz/ (or $FUZZ_BUILD_DIR)
# and runs each for SECONDS (default 20) on a copy of its seed corpus (tests/fuzz/corpus),
# one after the other. Fails on the first target that crashes or breaks a property; the
# input that did it is kept in the build folder's findings/.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${1:-20}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_info_file fuzz_service_answer fuzz_ini_file
           fuzz_chunk_lzip fuzz_chunk_aes256 fuzz_chunk_lzip_aes256)
fi

# Only the engine and the targets: no desktop, tests or benchmarks.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 -DZORVANE_FUZZ=ON \
  -DBUILD_TESTING=OFF -DZORVANE_BENCHMARKS=OFF -DZORVANE_DESKTOP=OFF \
  -Wno-dev --no-warn-unused-cli >/dev/null
ninja -C "$build" -j 2 "${targets[@]}"

# The longest input of each target: large enough for its seeds and their growth.
max_len() {
  case "$1" in
    fuzz_chunk_*) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$build/findings"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for target in "${targets[@]}"; do
  corpus="$work/$target"
  mkdir -p "$corpus"
  cp "$root/tests/fuzz/corpus/$target/"* "$corpus/"
  echo "== $target: $seconds s"
  if "$build/tests/fuzz/$target" "$corpus" -max_total_time="$seconds" \
    -max_len="$(max_len "$target")" -rss_limit_mb=2048 -timeout=25 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target-" >"$work/$target.log" 2>&1; then
    grep -E '^(stat::number_of_executed_units|stat::average_exec_per_sec|Done)' "$work/$target.log" || true
  else
    tail -n 60 "$work/$target.log"
    failed+=("$target")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzzing FAILED: ${failed[*]} (inputs in $build/findings/)"
  exit 1
fi
echo "Fuzzing passed: ${#targets[@]} targets, $seconds s each, no crash."
