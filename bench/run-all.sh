#!/usr/bin/env bash
# Runs every benchmark program given, from the folder they were built in,
# with a fresh temporary HOME so nothing touches a real user's files.
set -euo pipefail
dir="$1"; shift
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
for b in "$@"; do
  echo "== $b"
  # As the program does at start (see pinLocalTimeZone).
  TZ="${TZ:-:/etc/localtime}" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" "$dir/$b"
done
