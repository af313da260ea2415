#!/usr/bin/env bash
# Builds the .deb from a build tree, unpacks it into a scratch folder and
# checks that what a user would install works there: the desktop files pass
# their validators and the packaged vantrel-decode decodes the example log
# exactly as the one in the build tree does.
#
# usage: check_deb_package.sh BUILD_DIR SOURCE_DIR BUILT_DECODE VERSION [CPACK]
set -euo pipefail

build_dir=$1
source_dir=$2
built_decode=$3
version=$4
cpack=${5:-cpack}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# -B keeps the package and CPack's staging area out of the build tree.
"$cpack" -G DEB --config "$build_dir/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$scratch"/out/*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no .deb"
deb=${debs[0]}
echo "built $(basename "$deb")"

dpkg-deb --field "$deb" Package Version Depends Section Maintainer
depends=$(dpkg-deb --field "$deb" Depends)
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "package version is not $version"
grep -q 'libc6' <<<"$depends" || fail "Depends lacks the C library: '$depends'"
grep -q 'libstdc++6' <<<"$depends" || fail "Depends lacks the C++ library: '$depends'"

contents=$(dpkg-deb --contents "$deb")
expect_file() {
    grep -q " \./$1\$" <<<"$contents" || fail "package lacks /$1"
}
expect_file usr/bin/vantrel-decode
expect_file usr/bin/vantrel-cw
expect_file usr/share/man/man1/vantrel-cw.1.gz
grep -q 'libsndfile1' <<<"$depends" || fail "Depends lacks libsndfile: '$depends'"
expect_file usr/share/man/man1/vantrel-decode.1.gz
expect_file usr/share/doc/vantrel-telemetry/copyright
expect_file usr/share/doc/vantrel-telemetry/examples/beacons.txt

root=$scratch/root
dpkg-deb --extract "$deb" "$root"

if grep -q ' \./usr/bin/vantrel-telemetry$' <<<"$contents"; then
    app_id=org.example.vantrel.telemetry
    expect_file "usr/share/applications/$app_id.desktop"
    expect_file "usr/share/metainfo/$app_id.metainfo.xml"
    expect_file usr/share/icons/hicolor/scalable/apps/vantrel-telemetry.svg
    grep -q 'libqt6widgets6' <<<"$depends" || fail "Depends lacks Qt Widgets: '$depends'"
    desktop=$root/usr/share/applications/$app_id.desktop
    desktop-file-validate "$desktop" || fail "installed desktop entry is invalid"
    # The entry's program and icon must be the ones the package installs.
    exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
    icon_name=$(sed -n 's/^Icon=//p' "$desktop")
    [ -x "$root/usr/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] ||
        fail "Icon=$icon_name is not an installed icon"
    appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
        fail "installed metainfo is invalid"
fi

packaged_decode=$root/usr/bin/vantrel-decode
version_line=$("$packaged_decode" --version)
echo "$version_line"
grep -qF "$version" <<<"$version_line" || fail "--version does not name $version"

# The packaged example, decoded by the packaged program, reads as the
# checked-in example does through the program just built.
example=$root/usr/share/doc/vantrel-telemetry/examples/beacons.txt
cmp "$example" "$source_dir/examples/beacons.txt" || fail "packaged example differs"
for format in csv jsonl; do
    (cd "$root/usr/share/doc/vantrel-telemetry/examples" &&
        "$packaged_decode" --format "$format" beacons.txt) >"$scratch/packaged.$format"
    (cd "$source_dir/examples" && "$built_decode" --format "$format" beacons.txt) \
        >"$scratch/built.$format"
    cmp "$scratch/packaged.$format" "$scratch/built.$format" ||
        fail "packaged program decodes differently ($format)"
done
records=$(wc -l <"$scratch/packaged.jsonl")
[ "$records" -gt 0 ] || fail "no beacon decoded from the example"
echo "packaged vantrel-decode decoded $records beacons"

# The packaged CW decoder runs with the libraries the package depends on.
"$root/usr/bin/vantrel-cw" --help >/dev/null || fail "packaged vantrel-cw does not start"

status=0
"$packaged_decode" --no-such-option >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "a usage error exits with $status, not 2"
echo "PASS"
