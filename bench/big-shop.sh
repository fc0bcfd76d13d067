#!/usr/bin/env bash
# The figures of a big shop, each beside its yardstick, at both sizes of the
# generated shop: 10k products with 100k sale lines, then 100k products with
# 1M sale lines (each size's shop is made once and shared by the programs
# that read the same shop).
#  - a 20-line sale for the customer with 10k invoices (1k in the smaller
#    shop): the recording, the recording with the whole account rebuilt (as
#    before), and a bare transaction writing the same rows;
#  - reading the products (beside the same SELECT into plain structs),
#    loading the inventory, and the inventory opened on screen (tap to list
#    drawn, beside the same SELECT);
#  - the sales ledger's first read at an opening (from the copy the last
#    close wrote; and with no copy, read apart on its own connection, with
#    the time the close takes to write the copy) beside a plain scan of the
#    lines, and sales recorded while it runs;
#  - a sale behind the reads that refresh the screens, beside it alone;
#  - the reports' figures of each period (today's is the yardstick);
#  - a barcode to its cart line, beside a walk through the catalogue;
#  - a 20-line sale confirmed on the point of sale's screen to its post-sale
#    dialog fully shown, then another right after, beside the recording
#    alone and the dialog's opening (pos_sale_dialog, when built); again
#    with the reports' controller made and its screen not shown;
#  - the reports screen opened by its tile on the home tab until its
#    figures are drawn, beside the same screen on an empty shop
#    (reports_settle, when built);
#  - a key typed into the point of sale's search to its products drawn,
#    the grid at its top, its middle and its end, for letters of names and
#    for single digits, beside the key's echo, the search's settle and the
#    filter, with the memory a round of keys leaves (pos_keystroke, when
#    built);
#  - what the lists hold in memory (both sizes in one program).
#
#   bench/big-shop.sh BUILD_DIR
set -euo pipefail
build="$(cd "${1:?usage: big-shop.sh BUILD_DIR}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_DATA_HOME="$work/.local/share"
export TZ="${TZ:-:/etc/localtime}"
for size in small full; do
  if [ "$size" = small ]; then export MERVATO_BENCH_SMALL=1; else export MERVATO_BENCH_SMALL=0; fi
  echo "==== $size shop"
  MERVATO_BENCH_SHOP_FILE="$work/$size-sale.sqlite" "$build/bench/bench_record_sale" \
    --benchmark_filter='BM_RecordSaleOverBare/2|BM_RolledBack/(0|1)/2'
  MERVATO_BENCH_SHOP_FILE="$work/$size-sale.sqlite" "$build/bench/bench_checkout" \
    --benchmark_filter='BM_BarcodeToCartLine/0|BM_BarcodeByCatalogueWalk'
  if [ -x "$build/bench/pos_sale_dialog" ]; then
    MERVATO_BENCH_SHOP_FILE="$work/$size-sale.sqlite" "$build/bench/pos_sale_dialog" 5 2>/dev/null | grep -v '^round '
    MERVATO_BENCH_SHOP_FILE="$work/$size-sale.sqlite" "$build/bench/pos_sale_dialog" 5 reports 2>/dev/null \
      | grep -v '^round '
  fi
  if [ -x "$build/bench/reports_settle" ]; then
    MERVATO_BENCH_SHOP_FILE="$work/$size-sale.sqlite" "$build/bench/reports_settle" 5 2>/dev/null | grep -v ', round '
  fi
  if [ -x "$build/bench/pos_keystroke" ]; then
    MERVATO_BENCH_SHOP_FILE="$work/$size-sale.sqlite" "$build/bench/pos_keystroke" 3 2>/dev/null
  fi
  MERVATO_BENCH_SHOP_FILE="$work/$size-service.sqlite" "$build/bench/bench_data_service" \
    --benchmark_filter='BM_GetProducts|BM_RecalculateBusyCustomerBalance|BM_DashboardStatsPlainScan|BM_SalesLedgerFirstRead|BM_SalesWhileLedgerReads|BM_SaleBehindRefresh|BM_AnalyticsPeriod' \
    --benchmark_out="$work/$size-service.json" --benchmark_out_format=json
  # Each figure beside its yardstick and its goal, from the run above.
  /usr/bin/python3 - "$work/$size-service.json" <<'PY'
import json, sys
runs = {b["name"]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ms(prefix):
    for name, b in runs.items():
        if name.startswith(prefix):
            return b["real_time"] if b["time_unit"] == "ms" else b["real_time"] / 1e6
    return float("nan")
def counter(prefix, key):
    for name, b in runs.items():
        if name.startswith(prefix):
            return b.get(key, float("nan"))
    return float("nan")
rows = [
    ("ledger's first read, from its copy", ms("BM_SalesLedgerFirstRead/1"), "plain scan of the lines", ms("BM_DashboardStatsPlainScan"), "<= 1x"),
    ("ledger's first read, no copy", ms("BM_SalesLedgerFirstRead/0"), "plain scan of the lines", ms("BM_DashboardStatsPlainScan"), "(once)"),
    ("writing the copy (at close)", counter("BM_SalesLedgerFirstRead/0", "save_ms"), "plain scan of the lines", ms("BM_DashboardStatsPlainScan"), "(at close)"),
    ("a sale while the ledger reads", counter("BM_SalesWhileLedgerReads", "sale_ms_during_read"), "the same sale after it", counter("BM_SalesWhileLedgerReads", "sale_ms_after_read"), "about 1x"),
    ("a sale behind a refresh's reads", ms("BM_SaleBehindRefresh/0"), "the same sale alone", ms("BM_SaleBehindRefresh/1"), "about 1x"),
    ("reports, this month", ms("BM_AnalyticsPeriod/2"), "reports, today", ms("BM_AnalyticsPeriod/0"), "<= 150 ms"),
    ("reports, this year", ms("BM_AnalyticsPeriod/3"), "reports, today", ms("BM_AnalyticsPeriod/0"), "<= 150 ms"),
    ("reports, all", ms("BM_AnalyticsPeriod/4"), "reports, today", ms("BM_AnalyticsPeriod/0"), "<= 150 ms"),
    ("getProducts", ms("BM_GetProducts/"), "the same SELECT into plain structs", ms("BM_GetProductsPlainStructs"), "<= 1.3x"),
]
print("%-34s %10s   %-36s %10s %7s  goal" % ("figure", "ms", "yardstick", "ms", "ratio"))
for name, value, floor_name, floor, goal in rows:
    print("%-34s %10.2f   %-36s %10.2f %7.2f  %s" % (name, value, floor_name, floor, value / floor if floor else float("nan"), goal))
PY
done
echo "==== inventory load"
"$build/bench/bench_inventory" --benchmark_filter='BM_InventoryLoad'
if [ -x "$build/bench/inventory_open" ]; then
  echo "==== the inventory's tile to its list drawn (full shop)"
  MERVATO_BENCH_SHOP_FILE="$work/full-sale.sqlite" "$build/bench/inventory_open" 2>/dev/null
fi
echo "==== list memory"
"$build/bench/bench_list_memory"
