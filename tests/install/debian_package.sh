#!/usr/bin/env bash
# Makes the Debian package from the build with cpack, checks it with lintian
# (no error), unpacks it and starts its dayloom as a new user would: an empty
# home on a virtual X server, where its main window must appear.
# Usage: debian_package.sh CPACK BUILD_DIR APP_ID VERSION ARTIFACTS_DIR
set -euo pipefail
cpack=$1
build=$2
id=$3
version=$4
artifacts=$5
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

SECONDS=0
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made ${#debs[@]} packages: ${debs[*]}"
deb=${debs[0]}
echo "cpack: $SECONDS s"
field() { dpkg-deb -f "$deb" "$1"; }

# Debian's file name, the project's version, the build machine's architecture.
[ "$(field Version)" = "$version" ] || fail "package version $(field Version), project version $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "architecture $(field Architecture)"
want_name="$(field Package)_$(field Version)_$(field Architecture).deb"
[ "$(basename "$deb")" = "$want_name" ] || fail "package file $(basename "$deb"), Debian's form is $want_name"
# The description a package manager shows names the interchange and the sync.
for word in iCalendar CalDAV; do
  field Description | grep -q "$word" || fail "the package description does not name $word"
done
# dpkg-shlibdeps found the libraries the programs link.
depends=$(field Depends)
for lib in libqt6widgets6 libqt6svg6 libsqlite3-0; do
  [[ "$depends" =~ (^|, )$lib( |,|$) ]] || fail "Depends lacks $lib: $depends"
done

# lintian: every tag shown, none an error.
SECONDS=0
status=0
lintian --tag-display-limit 0 --display-info --fail-on error "$deb" >"$work/lintian.log" 2>&1 || status=$?
cat "$work/lintian.log"
echo "lintian: $SECONDS s"
! grep -q '^E:' "$work/lintian.log" || fail "lintian reports errors"
[ "$status" -eq 0 ] || fail "lintian ended with status $status"

root=$work/root
dpkg-deb -x "$deb" "$root"

# A new user: nothing in the home folder, every XDG folder a fresh one.
mkdir -p "$work/home" "$work/xdg/data" "$work/xdg/config" "$work/xdg/cache" "$work/xdg/state" "$work/xdg/runtime"
chmod 700 "$work/xdg/runtime"
mkdir -p "$artifacts"
HOME=$work/home XDG_DATA_HOME=$work/xdg/data XDG_CONFIG_HOME=$work/xdg/config \
  XDG_CACHE_HOME=$work/xdg/cache XDG_STATE_HOME=$work/xdg/state XDG_RUNTIME_DIR=$work/xdg/runtime \
  QT_QPA_PLATFORM=xcb \
  "$here/../e2e/with_xvfb.sh" \
  "$here/main_window.sh" "$root" "$id" "$artifacts/package-window-failed.png"
echo "package $(basename "$deb") checked"
