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

# Every package the build, the tests, the benchmarks and the window need,
# named here or reached through a hard dependency: the install below skips
# recommended packages, so nothing else can be assumed.
packages=(
    build-essential cmake pkg-config git
    libgtest-dev libgmock-dev libbenchmark-dev
    qt6-base-dev libqt6svg6 libgl-dev qt6-multimedia-dev
    pulseaudio pulseaudio-utils
    libcli11-dev nlohmann-json3-dev libsndfile1-dev libkissfft-dev
    clang clang-format-15 libclang-rt-14-dev
    desktop-file-utils appstream file fonts-dejavu-core fonts-dejavu-extra time groff-base
)

# Stops with the list of packages that could not be had and the reason, so
# that no later step fails with a puzzling CMake error instead.
give_up() {
    echo "scripts/dev.sh: cannot install the packages this project needs: $1" >&2
    echo "  needed and missing: ${missing[*]}" >&2
    echo "  install them by hand (apt-get install --no-install-recommends ...) and run this again" >&2
    exit 1
}

install_missing() {
    missing=()
    if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
        missing=("${packages[@]}")
        give_up "this is not a Debian-like system (no dpkg-query or apt-get)"
    fi
    for package in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        command -v sudo >/dev/null || give_up "not running as root and sudo is not installed"
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update -qq || give_up "apt-get update failed (no network, or no right to run apt-get?)"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" ||
        give_up "apt-get install failed (see its message above)"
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
    for benchmark in build-release/bench/*_bench; do
        [ -x "$benchmark" ] && "$benchmark" "$@"
    done
    bash bench/cli_throughput.sh build-release
    ;;
*)
    echo "usage: $0 [run|test|bench] [arguments...]" >&2
    exit 2
    ;;
esac
