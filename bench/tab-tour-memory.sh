#!/usr/bin/env bash
# The program's memory with a big shop after the tab tour, under a virtual
# screen (Xvfb, 1366x768): the program starts on the shop's file, the
# introduction is skipped, the initial password signs in, then every tab of
# the main screen and every list screen the home tab opens is visited once.
# Prints the resident memory after each stage, the peak, and the part that is
# the program's own data (anonymous pages: its heap, stacks and drawing
# buffers; the rest is mapped files: libraries, fonts, and under a virtual
# screen the software renderer, libLLVM alone some 55 MB). The same tour is
# made first on an empty shop, the yardstick: at the end both figures are
# printed side by side with what the big shop adds (goal: at most 150 MB).
#
#   bench/tab-tour-memory.sh BUILD_DIR [SHOP_FILE]
#
# SHOP_FILE is used as it is when it exists (a copy is opened, the file stays
# untouched); else the generator makes it there (through the sale benchmark's
# shop; MERVATO_BENCH_SMALL=1 makes it ten times smaller). Without SHOP_FILE a
# temporary shop is made and removed. TOUR_SHOTS=DIR keeps a screenshot of
# each stage there (needs xwd and ImageMagick's convert). TOUR_WAIT sets the seconds given to
# each screen to load (default 6), START_WAIT the most the start may take
# (default 900). TOUR_LOG=FILE keeps the program's log; TOUR_WRAP runs the
# program under a tool (e.g. "heaptrack -o FILE"; the memory printed is then
# the tool's). TOUR_TRIM=1 then has the allocator give back its free memory
# (through gdb) and prints the memory once more.
#
# Keys are typed at a person's pace (160 ms a key: held 80 ms, 80 ms to the
# next, never two down at once), as the program tells a person's typing from
# a barcode reader's burst. Before each stage is measured, the program's log
# must say it shows that stage's screen ("Screen shown: main", "Tab shown: 1",
# "Page shown: InventoryView"); when it does not within TOUR_WAIT_SCREEN
# seconds (default 60), the tour stops with the log's end and fails: no
# figure is printed for a screen that was not reached.
# Needs Xvfb and xdotool.
set -euo pipefail
build="$(cd "${1:?usage: tab-tour-memory.sh BUILD_DIR [SHOP_FILE]}" && pwd)"
shop="${2:-}"
wait_s="${TOUR_WAIT:-6}"
start_s="${START_WAIT:-900}"
screen_s="${TOUR_WAIT_SCREEN:-60}"
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "tab-tour-memory: $tool is missing" >&2; exit 2; }
done

work="$(mktemp -d)"
xpid=""
ppid_=""
cleanup() {
  [ -n "$ppid_" ] && kill "$ppid_" 2>/dev/null || true
  [ -n "$xpid" ] && kill "$xpid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ -z "$shop" ]; then
  shop="$work/shop.sqlite"
fi
if [ ! -f "$shop" ]; then
  echo "making the shop in $shop ..."
  HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share" QT_QPA_PLATFORM=offscreen \
    MERVATO_BENCH_SHOP_FILE="$shop" "$build/bench/bench_record_sale" --benchmark_filter='^$' >/dev/null
fi

# One tour of the program on a shop ("" for an empty one, made by the
# program at its start); sets `final` to the resident memory after it, in MB.
final=""
tour() {
local label="$1" file="$2"
echo "==== $label"
home="$work/home-$label"
mkdir -p "$home/Documents"
[ -n "$file" ] && cp "$file" "$home/Documents/mervato.db.sqlite"
: >"$work/program.log"

disp=":$(( 500 + RANDOM % 400 ))"
Xvfb "$disp" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xpid=$!
sleep 1
DISPLAY=$disp HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
  XDG_CACHE_HOME=$home/.cache QT_QPA_PLATFORM=xcb ${TOUR_WRAP:-} "$build/mervato" >"$work/program.log" 2>&1 &
ppid_=$!

# Resident and peak memory of the program, in MB.
memory() {
  awk '/^VmRSS:/ {rss=$2} /^VmHWM:/ {hwm=$2} /^RssAnon:/ {anon=$2} END {
         printf "%7.1f MB (peak %7.1f MB; own data %7.1f MB)", rss/1024, hwm/1024, anon/1024}' \
    "/proc/$ppid_/status"
}
shots="${TOUR_SHOTS:-}"
n=0
stage() {
  printf '%-34s %s\n' "$1" "$(memory)"
  if [ -n "$shots" ]; then
    n=$((n + 1))
    DISPLAY=$disp xwd -root -silent >"$work/stage.xwd"
    convert "xwd:$work/stage.xwd" "png:$shots/stage-$n.png"
  fi
}
click() { DISPLAY=$disp xdotool mousemove "$1" "$2" click 1; }
# A person's pace: xdotool holds each key half the delay and waits the other
# half before the next one.
key() { DISPLAY=$disp xdotool key --delay 160 "$@"; sleep 0.2; }
type_as_a_person() { DISPLAY=$disp xdotool type --delay 160 "$1"; sleep 0.2; }

# How many lines of the log hold TEXT (a fixed string).
said() { grep -c -F -- "$1" "$work/program.log" 2>/dev/null || true; }
# Runs the action (a command and its arguments), then waits until the log
# holds one more line with TEXT than before it: the screen the next figure
# measures is shown. Fails the tour loudly when it does not come.
reach() {
  local text="$1"; shift
  local before
  before="$(said "$text")"
  "$@"
  local waited=0
  until [ "$(said "$text")" -gt "$before" ]; do
    if [ "$waited" -ge "$((screen_s * 10))" ] || ! kill -0 "$ppid_" 2>/dev/null; then
      echo "tab-tour-memory: \"$text\" never came in $screen_s s: the screen to measure was not reached; the log's end:" >&2
      tail -n 30 "$work/program.log" >&2
      exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
}
sign_in() { type_as_a_person 1234; key Return; }

# The start ends with the services' line in the log (a big shop's first
# start runs its repairs first); then the introduction shows.
waited=0
until grep -q "Background services initialized" "$work/program.log" 2>/dev/null; do
  sleep 1
  waited=$((waited + 1))
  if [ "$waited" -ge "$start_s" ] || ! kill -0 "$ppid_" 2>/dev/null; then
    echo "tab-tour-memory: the program did not finish starting in ${start_s} s; its log:" >&2
    cat "$work/program.log" >&2
    exit 1
  fi
done
sleep 3
printf '%-34s %s\n' "start took about" "${waited} s"
# The window sits at (10, 10), 1280x720.
grep -q -F "Screen shown: onboarding" "$work/program.log" || {
  echo "tab-tour-memory: the program did not start on its introduction; the log's end:" >&2
  tail -n 30 "$work/program.log" >&2
  exit 1
}
stage "started"
reach "Screen shown: login" click 457 57 # the introduction's skip
sleep 2
reach "Screen shown: main" sign_in
sleep "$wait_s"
stage "signed in (home tab)"
reach "Tab shown: 1" click 650 680 # point of sale
sleep "$wait_s"
stage "point of sale tab"
reach "Tab shown: 2" click 465 680 # settings
sleep "$wait_s"
stage "settings tab"
reach "Page shown: CategoryManagementView" click 650 324 # the settings' category management
sleep "$wait_s"
stage "categories"
key Escape
sleep 2
reach "Tab shown: 0" click 833 680 # home
sleep 2
# Every tile of the home tab, each opened and left again.
tile() {
  reach "Page shown: $2" click "$3" "$4"
  sleep "$wait_s"
  stage "$1"
  key Escape
  sleep 2
}
tile "vault" VaultView 585 179
tile "suppliers" SuppliersView 360 179
tile "customers" CustomersView 138 179
tile "expenses" ExpensesView 585 269
tile "sales history" SalesHistoryView 360 269
tile "purchases" PurchasesView 138 269
tile "quotations" QuotationsView 585 358
tile "inventory" InventoryView 360 358
tile "reports" ReportsView 138 358
stage "after the tour"
final="$(awk '/^VmRSS:/ {printf "%.1f", $2/1024}' "/proc/$ppid_/status")"
[ -n "${TOUR_LOG:-}" ] && cp "$work/program.log" "${TOUR_LOG}.$label"
if [ -n "${TOUR_TRIM:-}" ]; then
  # What the allocator keeps without use: the free memory given back.
  gdb -p "$ppid_" -batch -ex 'call (int)malloc_trim(0)' >/dev/null 2>&1 || true
  stage "after giving back free memory"
fi
if ! kill -0 "$ppid_" 2>/dev/null; then
  echo "tab-tour-memory: the program ended early; its log:" >&2
  cat "$work/program.log" >&2
  exit 1
fi
kill "$ppid_" 2>/dev/null || true
wait "$ppid_" 2>/dev/null || true
ppid_=""
kill "$xpid" 2>/dev/null || true
wait "$xpid" 2>/dev/null || true
xpid=""
}

tour empty ""
empty_final="$final"
tour big "$shop"
awk -v e="$empty_final" -v b="$final" 'BEGIN {
  printf "after the tour: empty shop %.1f MB, big shop %.1f MB: the big shop adds %.1f MB (goal: at most 150 MB)\n", e, b, b - e }'
