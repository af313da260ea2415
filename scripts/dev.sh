#!/usr/bin/env bash
# Sets up a Debian machine for this project, builds it, and runs what was asked:
#   run    build and open the window program (default)
#   test   build and run the whole test suite
#   bench  build and run the benchmarks
# Extra arguments after the command go to the program or to ctest.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."
command=${1:-run}
shift || true

packages=(
    build-essential cmake pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev libqt6svg6 libgl-dev
    libcli11-dev nlohmann-json3-dev libsndfile1-dev libkissfft-dev
    clang clang-format libclang-rt-14-dev
    xvfb xauth desktop-file-utils appstream fonts-dejavu-core time file groff-base
)

install_missing() {
    local missing=()
    for package in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

build() {
    local dir=$1
    shift
    cmake -S . -B "$dir" "$@" >/dev/null
    cmake --build "$dir" --parallel "$(nproc)"
}

install_missing

case "$command" in
run)
    build build
    exec ./build/app/vantrel-telemetry "$@"
    ;;
test)
    build build
    ctest --test-dir build --output-on-failure --parallel "$(nproc)" "$@"
    ;;
bench)
    build build-release -DCMAKE_BUILD_TYPE=Release
    for benchmark in build-release/bench/*_bench build-release/viewer/bench/*_bench build-release/tests/*_bench; do
        [ -x "$benchmark" ] && "$benchmark" "$@"
    done
    bash bench/cli_throughput.sh build-release
    ;;
*)
    echo "usage: $0 [run|test|bench] [arguments...]" >&2
    exit 2
    ;;
esac
