#!/usr/bin/env bash
# Runs a command on a private session bus with a real Secret Service
# (gnome-keyring's), in a fresh HOME, and stops both afterwards.
set -euo pipefail
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- bash -c '
  # The login keyring, made and unlocked with a throwaway password.
  printf %s throwaway | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  export DAYLOOM_KEYCHAIN=1
  # The daemon ends with the bus when the command is done.
  exec "$@"' bash "$@"
