#!/usr/bin/env bash
# How long the program takes to start, headless (offscreen), beside its
# floors, in one run:
#  - the first frame (the splash the program draws itself before it loads
#    the app library, "First frame drawn"), from launch: the program on an
#    empty shop beside a bare Qt Quick window of the same size
#    (bench/bare_quick_window, made the way the program makes its window);
#    goal: at most 1.5 times the bare window;
#  - ready (the end of the splash's work, "Background services initialized"),
#    from launch, beside the splash's own minimum of 2 s counted from the
#    start-up task's beginning (once the library is loaded and its services
#    registered, before its view is made: "Initializing background
#    services"); goal: at most 2.1 s;
#  - with SHOP_FILE, the same for that shop: its first start (its indexes
#    made and its repairs run) and later starts.
# Each start is made RUNS times (default 5), the bare window and the program
# one after the other, and the median is printed with the range. The times
# are read from the lines' own time stamps, not from when the log is polled.
#
#   bench/start-time.sh BUILD_DIR [SHOP_FILE]
#
# With BASELINE=OTHER_BUILD_DIR (a build, or a copy of its mervato,
# data/ and bench/bare_quick_window), every start is made by both, one right
# after the other, and the baseline's figures are printed below each of the
# build's: a before and after in one run, under the same load.
#
# SHOP_FILE is copied, never written (make one with tab-tour-memory.sh or
# MERVATO_BENCH_SHOP_FILE=... build/bench/bench_record_sale --benchmark_filter='^$').
set -euo pipefail
build="$(cd "${1:?usage: start-time.sh BUILD_DIR [SHOP_FILE]}" && pwd)"
builds=("$build") names=("program")
if [ -n "${BASELINE:-}" ]; then
  builds+=("$(cd "$BASELINE" && pwd)") names+=("baseline")
fi
shop="${2:-}"
runs="${RUNS:-5}"
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export TZ=UTC QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work/runtime"
export QT_MESSAGE_PATTERN='%{time yyyy-MM-ddTHH:mm:ss.zzz} %{message}'
mkdir -m 700 -p "$XDG_RUNTIME_DIR"

# Seconds from `started` (epoch seconds) to the first line of `log` that
# holds `text`; empty when there is none.
since() {
  local started="$1" log="$2" text="$3" stamp
  stamp="$(grep -m1 -F "$text" "$log" | cut -d' ' -f1)" || true
  [ -n "$stamp" ] || return 0
  awk -v a="$started" -v b="$(date -u -d "$stamp" +%s.%N)" 'BEGIN { printf "%.3f", b - a }'
}

# The bare window of build $1: its first frame, in seconds.
bare() {
  local started
  started=$(date +%s.%N)
  "$1/bench/bare_quick_window" >"$work/bare.log" 2>&1
  since "$started" "$work/bare.log" "First frame drawn"
}

# One start of the program of build $1 on the shop in HOME=$2: "first-frame
# task ready" in seconds (task: the start-up task's beginning).
program() {
  local build="$1" home="$2" started first ready
  # Emptied here, not by the program's redirection: the wait below must not
  # read the last start's lines before the program has opened the file.
  : >"$work/log"
  started=$(date +%s.%N)
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$home/.cache" \
    "$build/mervato" >>"$work/log" 2>&1 &
  pid=$!
  until grep -q -e "Background services initialized" -e "Start-up stopped" "$work/log" 2>/dev/null; do
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "start-time: the program ended before its start was done; its log:" >&2
      cat "$work/log" >&2
      exit 1
    fi
    sleep 0.05
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
  first="$(since "$started" "$work/log" "First frame drawn")"
  task="$(since "$started" "$work/log" "Initializing background services")"
  ready="$(since "$started" "$work/log" "Background services initialized")"
  echo "$first $task $ready"
}

# "median (min-max)" in milliseconds of the seconds given.
ms() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 * 1000 }
    END { printf "%5.0f ms (%.0f-%.0f)", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'
}
seconds() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 }
    END { printf "%5.2f s (%.2f-%.2f)", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }'
}
median() {
  printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}
verdict() { awk -v ok="$1" 'BEGIN { print (ok ? "met" : "not met") }'; }

# Each build's figures, as lists of seconds separated by spaces, by build.
declare -A bare_frames empty_frames empty_tasks empty_ready shop_frames shop_tasks shop_ready
for ((i = 0; i < runs; i++)); do
  for k in "${!builds[@]}"; do
    bare_frames[$k]+=" $(bare "${builds[$k]}")"
    rm -rf "$work/empty" && mkdir -p "$work/empty/Documents"
    read -r f t r <<<"$(program "${builds[$k]}" "$work/empty")"
    empty_frames[$k]+=" $f" empty_tasks[$k]+=" $t" empty_ready[$k]+=" $r"
  done
done
echo "start, empty shop ($runs starts each; median (range))"
for k in "${!builds[@]}"; do
  # shellcheck disable=SC2086 # the lists are split into their figures
  {
    b="$(median ${bare_frames[$k]})" f="$(median ${empty_frames[$k]})" t="$(median ${empty_tasks[$k]})"
    r="$(median ${empty_ready[$k]})"
    [ "${#builds[@]}" -gt 1 ] && echo " ${names[$k]} (${builds[$k]})"
    printf '  first frame: bare Qt Quick window %s | program %s = %.2fx the bare window (goal <= 1.5x: %s)\n' \
      "$(ms ${bare_frames[$k]})" "$(ms ${empty_frames[$k]})" "$(awk -v a="$f" -v b="$b" 'BEGIN { print a / b }')" \
      "$(verdict "$(awk -v a="$f" -v b="$b" 'BEGIN { print a <= 1.5 * b }')")"
    printf '  ready:       splash minimum %s after the start-up task began (at %s) | program %s (goal <= 2.10 s: %s)\n' \
      "$(seconds "$(awk -v t="$t" 'BEGIN { print t + 2 }')")" "$(ms ${empty_tasks[$k]})" "$(seconds ${empty_ready[$k]})" \
      "$(verdict "$(awk -v r="$r" 'BEGIN { print r <= 2.1 }')")"
  }
done

if [ -n "$shop" ]; then
  # A copy for each build: the first start writes its indexes and repairs.
  declare -A first_start
  for k in "${!builds[@]}"; do
    mkdir -p "$work/shop$k/Documents"
    cp "$shop" "$work/shop$k/Documents/mervato.db.sqlite"
    read -r f t r <<<"$(program "${builds[$k]}" "$work/shop$k")"
    first_start[$k]="$(printf 'first frame %s | ready %s' "$(ms "$f")" "$(seconds "$r")")"
  done
  for ((i = 0; i < runs; i++)); do
    for k in "${!builds[@]}"; do
      read -r f t r <<<"$(program "${builds[$k]}" "$work/shop$k")"
      shop_frames[$k]+=" $f" shop_tasks[$k]+=" $t" shop_ready[$k]+=" $r"
    done
  done
  echo "start, $(basename "$shop")"
  for k in "${!builds[@]}"; do
    # shellcheck disable=SC2086 # the lists are split into their figures
    {
      [ "${#builds[@]}" -gt 1 ] && echo " ${names[$k]} (${builds[$k]})"
      printf '  first start: %s\n' "${first_start[$k]}"
      printf '  later starts: first frame %s | start-up task at %s | ready %s (goal <= 2.10 s: %s)\n' \
        "$(ms ${shop_frames[$k]})" "$(ms ${shop_tasks[$k]})" "$(seconds ${shop_ready[$k]})" \
        "$(verdict "$(awk -v r="$(median ${shop_ready[$k]})" 'BEGIN { print r <= 2.1 }')")"
    }
  done
fi
