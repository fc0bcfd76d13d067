#!/usr/bin/env bash
# A slow start on one busy core, beside its floors, in one run:
#  - the words "ما زال البرنامج يبدأ، يرجى الانتظار" on screen ("The splash
#    says the program is still starting", from the frame that holds them),
#    from launch, on an empty shop, beside the first frame of a bare Qt
#    Quick window (bench/bare_quick_window) on the same core under the same
#    load; goal: within 4 s of it;
#  - on the benchmarks' big shop (100k products, 5k suppliers), the start's
#    database, settings and sign-in steps beside the start-up's supplier
#    repair, each beside its floor (bench/start_repair, on the same core);
#    goal: the steps end before the repair.
# The program runs on Xvfb (as a person's desktop draws it, with Qt Quick's
# threaded renderer), pinned with the bare window to one core (CORE, default
# the last) beside BUSY busy loops (default 12) pinned to it. The times are
# read from the lines' own time stamps. Each start is made RUNS times
# (default 3); the median is printed with the range.
#
#   bench/slow-start.sh BUILD_DIR
#
# MERVATO_BENCH_SHOP_FILE keeps the big shop between runs (making it takes
# minutes); it is copied, never written.
set -euo pipefail
build="$(cd "${1:?usage: slow-start.sh BUILD_DIR}" && pwd)"
runs="${RUNS:-3}"
busy="${BUSY:-12}"
core="${CORE:-$(($(nproc) - 1))}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export TZ=UTC XDG_RUNTIME_DIR="$work/runtime"
export QT_MESSAGE_PATTERN='%{time yyyy-MM-ddTHH:mm:ss.zzz} %{message}'
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

display=":$((90 + RANDOM % 100))"
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display" QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
for _ in $(seq "$busy"); do
  taskset -c "$core" sh -c 'while :; do :; done' &
  pids+=($!)
done

# Seconds from `started` (epoch seconds) to the first line of `log` that
# holds `text`; empty when there is none.
since() {
  local started="$1" log="$2" text="$3" stamp
  stamp="$(grep -m1 -F "$text" "$log" | cut -d' ' -f1)" || true
  [ -n "$stamp" ] || return 0
  awk -v a="$started" -v b="$(date -u -d "$stamp" +%s.%N)" 'BEGIN { printf "%.3f", b - a }'
}

bare() {
  local started
  started=$(date +%s.%N)
  taskset -c "$core" "$build/bench/bare_quick_window" >"$work/bare.log" 2>&1
  since "$started" "$work/bare.log" "First frame drawn"
}

# One start of the program on an empty shop: "first-frame words" in seconds.
program() {
  local home="$work/home" started pid
  rm -rf "$home" && mkdir -p "$home/Documents"
  : >"$work/log"
  started=$(date +%s.%N)
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    taskset -c "$core" "$build/mervato" >>"$work/log" 2>&1 &
  pid=$!
  until grep -q -e "Screen shown" -e "Start-up stopped" "$work/log" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "slow-start: the program ended before its start was done; its log:" >&2
      cat "$work/log" >&2
      exit 1
    fi
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  echo "$(since "$started" "$work/log" "First frame drawn") $(since "$started" "$work/log" "The splash says the program is still starting")"
}

seconds() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 }
    END { printf "%5.2f s (%.2f-%.2f)", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'
}
median() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

bares=() firsts=() words=() gaps=()
for ((i = 0; i < runs; i++)); do
  b="$(bare)"
  read -r f w <<<"$(program)"
  [ -n "$w" ] || { echo "slow-start: the splash never said the program is still starting; its log:" >&2; cat "$work/log" >&2; exit 1; }
  bares+=("$b") firsts+=("$f") words+=("$w") gaps+=("$(awk -v a="$w" -v b="$b" 'BEGIN { print a - b }')")
done
echo "slow start on core $core beside $busy busy loops (load average $(cut -d' ' -f1-3 /proc/loadavg); $runs starts; median (range))"
echo "  bare Qt Quick window, first frame:       $(seconds "${bares[@]}")"
echo "  program, first frame:                    $(seconds "${firsts[@]}")"
echo "  program, the words on screen:            $(seconds "${words[@]}")"
printf '  the words after the bare first frame:    %s (goal <= 4 s: %s)\n' "$(seconds "${gaps[@]}")" \
  "$(awk -v g="$(median "${gaps[@]}")" 'BEGIN { print (g <= 4 ? "met" : "not met") }')"

echo "the big shop's start beside its supplier repair, on core $core beside $busy busy loops"
QT_QPA_PLATFORM=offscreen taskset -c "$core" "$build/bench/start_repair" "$runs" 2>/dev/null
