#!/usr/bin/env bash
# How long a big shop's start takes, from launch to the end of the splash's
# work ("Background services initialized"): the first start on a shop (its
# indexes made and its repairs run) and then three later starts, each beside
# the splash's own minimum of 2 s. Runs headless (offscreen).
#
#   bench/start-time.sh BUILD_DIR SHOP_FILE
#
# SHOP_FILE is copied, never written (make one with tab-tour-memory.sh or
# MERVATO_BENCH_SHOP_FILE=... build/bench/bench_record_sale --benchmark_filter='^$').
set -euo pipefail
build="$(cd "${1:?usage: start-time.sh BUILD_DIR SHOP_FILE}" && pwd)"
shop="${2:?usage: start-time.sh BUILD_DIR SHOP_FILE}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/Documents"
cp "$shop" "$work/Documents/mervato.db.sqlite"

once() {
  local started ended
  started=$(date +%s.%N)
  HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" XDG_CACHE_HOME="$work/.cache" \
    QT_QPA_PLATFORM=offscreen "$build/mervato" >"$work/log" 2>&1 &
  local pid=$!
  until grep -q "Background services initialized" "$work/log" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "start-time: the program ended before its start was done; its log:" >&2
      cat "$work/log" >&2
      exit 1
    fi
    sleep 0.02
  done
  ended=$(date +%s.%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  printf '%-14s %6.2f s   (splash minimum 2.00 s)\n' "$1" "$(awk -v a="$started" -v b="$ended" 'BEGIN { print b - a }')"
}
once "first start"
for n in 1 2 3; do once "later start $n"; done
