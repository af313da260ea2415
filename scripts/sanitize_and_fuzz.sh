#!/usr/bin/env bash
# The whole test suite under AddressSanitizer + UndefinedBehaviorSanitizer,
# then every libFuzzer target for a bounded time.
#
#   scripts/sanitize_and_fuzz.sh [all|asan|fuzz]
#
# FUZZ_SECONDS (default 60) bounds each fuzz target; targets run side by side,
# one per processor. Inputs found by fuzzing go to build-fuzz/fuzz-work/; a
# crashing input is left in build-fuzz/fuzz-artifacts/ and belongs, once
# fixed, in fuzz/corpus/<target>/ as a regression case.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
what=${1:-all}
fuzz_seconds=${FUZZ_SECONDS:-60}
jobs=$(nproc)

# Any report ends the program that made it, so ctest sees it fail.
export ASAN_OPTIONS=halt_on_error=1:abort_on_error=0:detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$PWD/tests/sanitizer/lsan.supp:print_suppressions=0

elapsed() {
    local seconds=$(($(date +%s) - $1))
    printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
}

run_asan() {
    local start
    start=$(date +%s)
    echo "== AddressSanitizer + UBSan: build"
    cmake --preset asan >/dev/null
    cmake --build --preset asan --parallel "$jobs"
    echo "== AddressSanitizer + UBSan: build took $(elapsed "$start")"
    local test_start
    test_start=$(date +%s)
    ctest --preset asan --parallel "$jobs"
    echo "== AddressSanitizer + UBSan: tests took $(elapsed "$test_start"), all $(elapsed "$start")"
}

fuzz_one() {
    local target=$1
    local binary=build-fuzz/fuzz/$target
    local work=build-fuzz/fuzz-work/$target
    local log=build-fuzz/fuzz-logs/$target.log
    mkdir -p "$work" build-fuzz/fuzz-artifacts build-fuzz/fuzz-logs
    # The first folder collects new inputs; the checked-in seeds stay as they are.
    if "$binary" -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix=build-fuzz/fuzz-artifacts/"$target"- \
        "$work" fuzz/corpus/"$target" >"$log" 2>&1; then
        echo ok >"$log.status"
    else
        echo failed >"$log.status"
    fi
}

run_fuzz() {
    local start
    start=$(date +%s)
    echo "== fuzzing: build (clang)"
    cmake --preset fuzz >/dev/null
    cmake --build --preset fuzz --parallel "$jobs"
    rm -rf build-fuzz/fuzz-logs
    local targets=()
    for binary in build-fuzz/fuzz/*_fuzzer; do
        [ -x "$binary" ] && targets+=("$(basename "$binary")")
    done
    [ ${#targets[@]} -gt 0 ] || { echo "no fuzz target was built" >&2; return 1; }

    echo "== fuzzing ${#targets[@]} targets for ${fuzz_seconds}s each, $jobs at a time"
    local running=0
    for target in "${targets[@]}"; do
        fuzz_one "$target" &
        running=$((running + 1))
        if [ "$running" -ge "$jobs" ]; then
            wait -n
            running=$((running - 1))
        fi
    done
    wait

    local failed=0 passed=0
    printf '%-26s %14s %10s %s\n' target executions exec/s result
    for target in "${targets[@]}"; do
        local log=build-fuzz/fuzz-logs/$target.log
        local runs speed status
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
        speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
        status=$(cat "$log.status")
        printf '%-26s %14s %10s %s\n' "$target" "${runs:-?}" "${speed:-?}" "$status"
        if [ "$status" = ok ]; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            echo "---- $target: last lines of $log" >&2
            tail -n 40 "$log" >&2
        fi
    done
    echo "== fuzzing took $(elapsed "$start")"
    echo "fuzzing: $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

case "$what" in
all)
    # Each part in a shell of its own, so that a failure in one still lets
    # the other report, and the exit status tells of both.
    status=0
    bash "$0" asan || status=1
    bash "$0" fuzz || status=1
    exit "$status"
    ;;
asan) run_asan ;;
fuzz) run_fuzz ;;
*)
    echo "usage: $0 [all|asan|fuzz]" >&2
    exit 2
    ;;
esac
