#!/usr/bin/env bash
# The figures of a big shop, each beside its yardstick, at both sizes of the
# generated shop: 10k products with 100k sale lines, then 100k products with
# 1M sale lines (each size's shop is made once and shared by the programs
# that read the same shop).
#  - a 20-line sale for the customer with 10k invoices (1k in the smaller
#    shop): the recording, the recording with the whole account rebuilt (as
#    before), and a bare transaction writing the same rows;
#  - reading the products, loading the inventory;
#  - a barcode to its cart line, beside a walk through the catalogue;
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
  MERVATO_BENCH_SHOP_FILE="$work/$size-service.sqlite" "$build/bench/bench_data_service" \
    --benchmark_filter='BM_GetProducts|BM_RecalculateBusyCustomerBalance'
done
echo "==== inventory load"
"$build/bench/bench_inventory" --benchmark_filter='BM_InventoryLoad'
echo "==== list memory"
"$build/bench/bench_list_memory"
