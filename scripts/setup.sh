#!/usr/bin/env bash
# Installs the Debian packages Dayloom needs to build, run and test, when any
# is missing. Runs apt-get as root, or through sudo otherwise.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-svg-dev libqt6svg6 libgl-dev
  libsqlite3-dev sqlite3 libbenchmark-dev
  fonts-liberation2 fonts-dejavu-core
  xvfb xauth trayer openbox xdotool x11-utils imagemagick libx11-dev
  clang libclang-rt-14-dev time
  dpkg-dev lintian desktop-file-utils appstream man-db
  dbus dbus-daemon libglib2.0-bin python3-gi python3-dbus gir1.2-glib-2.0 faketime
  radicale xandikos python3-caldav eatmydata qtkeychain-qt6-dev gnome-keyring libsecret-tools
  libical-dev python3-icalendar openssl
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
