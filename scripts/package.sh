#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it as a distribution would.
#   scripts/package.sh [--build DIR] [--no-check]
# Writes DIR/package/rof2-service_<version>_amd64.deb (DIR: build), then runs
# desktop-file-validate, appstreamcli validate and lintian on it; any error fails.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
build=build
check=1
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --no-check) check=0; shift ;;
    -h|--help) sed -n '2,5p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "package: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -f "$build/CPackConfig.cmake" ] || { echo "package: $build is not a configured build" >&2; exit 2; }
# Only what the package holds, no tests: a finished build makes this a no-op.
targets=(rof2-service rof2-package-files)
if ninja -C "$build" -t targets all 2>/dev/null | grep -q '^rof2ctl:'; then
  targets+=(rof2ctl)
fi
cmake --build "$build" --target "${targets[@]}"
rm -f "$build"/package/rof2-service_*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
deb=$(ls "$build"/package/rof2-service_*_amd64.deb)
echo "package: $deb"
[ "$check" = 1 ] || exit 0

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root"/usr/share/applications/rof2-service.desktop
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
# Errors fail; warnings and notes are printed for a look.
lintian --fail-on error --no-tag-display-limit "$deb"
echo "package: desktop entry, AppStream data and lintian passed"
