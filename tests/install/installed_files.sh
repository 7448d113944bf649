#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the desktop reads
# there: the desktop entry, the AppStream file, the icons and the manual pages.
# Usage: installed_files.sh CMAKE BUILD_DIR APP_ID VERSION
set -euo pipefail
cmake=$1
build=$2
id=$3
version=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root=$work/root
prefix=$root/usr
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }

sizes=(16 24 32 48 64 128 256)
expected=(
  bin/dayloom bin/dayloom-newdb
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$id.svg"
  share/man/man1/dayloom.1 share/man/man1/dayloom-newdb.1
  share/doc/dayloom/copyright share/doc/dayloom/changelog
)
for size in "${sizes[@]}"; do expected+=("share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for f in bin/dayloom bin/dayloom-newdb; do
  [ -x "$prefix/$f" ] || fail "$f is not executable"
done

# The desktop entry: valid, with nothing to remark, and naming what is installed.
desktop=$prefix/share/applications/$id.desktop
remarks=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $remarks"
[ -z "$remarks" ] || fail "desktop-file-validate: $remarks"
key() { sed -n "s/^$1=//p" "$desktop"; }
exec_line=$(key Exec)
[ -x "$prefix/bin/${exec_line%% *}" ] || fail "Exec=$exec_line names no installed program"
[ "$(key Icon)" = "$id" ] || fail "Icon=$(key Icon), not the application id $id"
[ -n "$(key StartupWMClass)" ] || fail "no StartupWMClass"

# The AppStream file, checked with the tree around it (its launchable must
# name the installed desktop entry), strictly: warnings fail too.
appstreamcli validate-tree --no-net --strict "$root" || fail "appstreamcli validate-tree"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream file has no release $version"
# What a software centre shows of Dayloom names its interchange and its sync.
description=$(sed -n '/<description>/,/<\/description>/p' "$prefix/share/metainfo/$id.metainfo.xml")
for word in iCalendar CalDAV; do
  grep -q "$word" <<<"$description" || fail "the AppStream description does not name $word"
done

# Every icon size drawn at its size, and drawn: mostly opaque, not an empty square.
for size in "${sizes[@]}"; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  got=$(identify -format '%wx%h' "$png")
  [ "$got" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $got"
  cover=$(convert "$png" -alpha extract -format '%[fx:mean]' info:)
  awk -v c="$cover" 'BEGIN { exit !(c > 0.5) }' || fail "the ${size}x${size} icon is mostly empty (alpha mean $cover)"
done

# The manual pages format without a warning.
for page in dayloom dayloom-newdb; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null) ||
    fail "man $page: $warnings"
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
echo "installed files checked in $prefix"
