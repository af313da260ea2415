#!/usr/bin/env bash
# Times vantrel-decode on generated logs next to `wc -l` on the same files,
# and shows that its peak memory does not grow with the log.
#   bench/cli_throughput.sh [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build-release (configure it with
# -DCMAKE_BUILD_TYPE=Release); RUNS, the timed runs per command, to 7.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=${1:-build-release}
runs=${2:-7}
decode=$build/app/vantrel-decode
generate=$build/bench/make_beacon_log
decode_bench=$build/bench/decode_bench
for program in "$decode" "$generate"; do
    if [ ! -x "$program" ]; then
        echo "$program is missing: build $build first" >&2
        exit 1
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
small=$work/log-100M.txt
large=$work/log-400M.txt
"$generate" 100 "$small"
"$generate" 400 "$large"

# Milliseconds a command takes, output and messages to /dev/null (the
# generated logs hold beacons cut short, which vantrel-decode counts aloud).
elapsed_ms() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1
    local end=$EPOCHREALTIME
    echo "$(((${end/./} - ${start/./}) / 1000))"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

cat "$small" >/dev/null # into the page cache
wc_times=()
decode_times=()
# Alternating the two spreads any disturbance of the machine over both.
for ((run = 0; run < runs; ++run)); do
    wc_times+=("$(elapsed_ms wc -l "$small")")
    decode_times+=("$(elapsed_ms "$decode" --format csv "$small")")
done
wc_ms=$(printf '%s\n' "${wc_times[@]}" | median)
decode_ms=$(printf '%s\n' "${decode_times[@]}" | median)
megabytes=$(($(stat -c %s "$small") / 1000000))
lines=$(wc -l <"$small")
beacons=$(("$("$decode" --format csv "$small" 2>/dev/null | wc -l)" - 1))

echo "log: $megabytes MB, $lines lines, $beacons beacons"
echo "wc -l:                           median $wc_ms ms of $runs runs"
echo "vantrel-decode --format csv:     median $decode_ms ms of $runs runs" \
    "($(awk -v mb="$megabytes" -v ms="$decode_ms" 'BEGIN { printf "%.0f", mb * 1000 / ms }') MB/s)"
awk -v d="$decode_ms" -v w="$wc_ms" 'BEGIN { printf "ratio decode / wc -l:            %.1f (target at most 25)\n", d / (w > 0 ? w : 1) }'

if [ -x /usr/bin/time ]; then
    for log in "$small" "$large"; do
        /usr/bin/time -f %M -o "$work/peak" "$decode" --format csv "$log" >/dev/null 2>&1
        peak_kb=$(cat "$work/peak")
        echo "peak memory, $(($(stat -c %s "$log") / 1000000)) MB log:     $peak_kb KB"
    done
else
    echo "peak memory: /usr/bin/time is missing (Debian package time)"
fi

if [ -x "$decode_bench" ]; then
    echo "decoding without output (in-process, 128 MiB log):"
    "$decode_bench" --benchmark_filter='CountLines|DecodeStream' 2>/dev/null | grep -E '_median'
fi
