#!/usr/bin/env bash
# Builds the engine, the command-line client and their tests (the desktop program is left
# out: its windows are checked by the normal run) with AddressSanitizer and
# UndefinedBehaviorSanitizer into build-asan/ and runs every test; then runs the tests that cancel, fail or stop transfers REPEAT times
# (default 50), since races show only on repetition, and the command-line tests
# APP_REPEAT times (default 10); then, unless TSAN=0, builds the
# engine's tests with ThreadSanitizer into build-tsan/ and runs the transfer tests
# TSAN_REPEAT times (default 5). Any error report of a sanitizer fails the test it
# happened in, and so this script.
#
#   scripts/sanitize.sh [REPEAT]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
repeat="${1:-50}"
tsan_repeat="${TSAN_REPEAT:-5}"
app_repeat="${APP_REPEAT:-10}"
# The tests of threads that are cancelled, fail or are stopped, by name.
filter="${SANITIZE_FILTER:-*Cancel*:*Fail*:*Abort*:*Retr*:*Refuse*:*Password*:*Shutdown*:*Stop*:*Wrong*:*Bad*}"
# Left out of the repetitions: the tests that wait out a time-out by design (seconds each,
# the same path every time); they run once with every test, and under ThreadSanitizer.
timed="*WithinItsBound:*WithinTheTimeOut:*WithinTheStallTime:*GetsNoAnswerEnds"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export TSAN_OPTIONS="${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}"

step() {
  echo "== $1"
  step_start=$SECONDS
}
step_done() {
  echo "== done in $((SECONDS - step_start)) s"
}

# Configures and builds a sanitized tree: folder, sanitizer flags, ninja targets.
build_with() {
  local build="$1" flags="$2"
  shift 2
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags" \
    -DZORVANE_BENCHMARKS=OFF -DZORVANE_DESKTOP=OFF --no-warn-unused-cli >/dev/null
  ninja -C "$build" -j 2 "$@"
}

# Runs the tests of a program that match a filter, a number of times; on a failure shows
# the test that was running and the end of what it printed (a sanitizer's report).
repeated() {
  local program="$1" tests="$2" times="$3" log
  log="$(mktemp)"
  echo "$(basename "$program") --gtest_filter='$tests' --gtest_repeat=$times"
  if "$program" --gtest_filter="$tests" --gtest_repeat="$times" >"$log" 2>&1; then
    grep -E '^\[  PASSED  \]' "$log" | sort | uniq -c
    rm -f "$log"
  else
    grep -E '^\[ RUN' "$log" | tail -n 1
    tail -n 150 "$log"
    rm -f "$log"
    return 1
  fi
}

asan="$root/build-asan"
step "AddressSanitizer and UndefinedBehaviorSanitizer: build"
build_with "$asan" "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
step_done

step "AddressSanitizer and UndefinedBehaviorSanitizer: every test"
(cd "$asan" && ctest --output-on-failure --timeout 900 -j 2)
step_done

step "AddressSanitizer and UndefinedBehaviorSanitizer: cancel, failure and stop tests, $repeat times"
repeated "$asan/tests/transfer_tests" "$filter-$timed" "$repeat"
# Every command-line test runs whole programs that fail, refuse and stop: all of them.
repeated "$asan/tests/app_tests" "$filter:CliTest.*-$timed" "$app_repeat"
step_done

tsan_note=""
if [ "${TSAN:-1}" != 0 ]; then
  tsan="$root/build-tsan"
  step "ThreadSanitizer: build"
  build_with "$tsan" "-fsanitize=thread -fno-omit-frame-pointer" transfer_tests
  step_done
  step "ThreadSanitizer: transfer tests, $tsan_repeat times"
  repeated "$tsan/tests/transfer_tests" "*" "$tsan_repeat"
  step_done
  tsan_note="; transfer tests under TSan $tsan_repeat times"
fi
echo "Sanitizers passed: every test under ASan+UBSan; cancel/failure/stop tests $repeat times$tsan_note."
