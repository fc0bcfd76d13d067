#!/usr/bin/env bash
# Says which test rows the last ctest run skipped and why, grouped by reason,
# from the QtTest lines ctest kept in its log:
#   SKIP   : TestHostClaim::fn(row) reason
#      Loc: [file(line)]
# Prints nothing when nothing was skipped or there is no log. Always exits 0:
# it only reports, it never decides whether a run passed.
#   scripts/skipped-tests.sh [build folder]    (default: build)
BUILD_DIR="${1:-build}"
LOG="$BUILD_DIR/Testing/Temporary/LastTest.log"
[ -r "$LOG" ] || exit 0

awk '
  # The header ctest writes before each test'"'"'s output, also under -j:
  # "12/250 Test: host/tst_host_claim".
  /^[0-9]+\/[0-9]+ Test: / { test = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", test); next }
  # A reason may run over several lines (a tool'"'"'s message): up to "Loc:".
  /^SKIP   : / {
    flush()
    line = substr($0, 10)
    # "Class::function(row)": the row (which may hold spaces and brackets)
    # ends at the bracket that closes the first.
    what = line
    depth = 0
    for (i = index(line, "("); i > 0 && i <= length(line); ++i) {
      c = substr(line, i, 1)
      if (c == "(")
        ++depth
      else if (c == ")" && --depth == 0) {
        what = substr(line, 1, i)
        break
      }
    }
    reason = substr(line, length(what) + 2)
    open = 1
    next
  }
  open && /^   Loc: \[/ { flush(); next }
  open && /^(PASS|FAIL!|XFAIL|XPASS|QWARN|QDEBUG|QINFO|QCRITICAL|QFATAL|BPASS|BFAIL|Totals|\*\*\*\*\*\*\*\*\*) / { flush() }
  open { reason = reason " " $0; next }
  function flush() {
    if (!open)
      return
    open = 0
    gsub(/[ \t]+/, " ", reason)
    sub(/^ /, "", reason)
    sub(/ $/, "", reason)
    if (reason == "")
      reason = "(no reason given)"
    printf "%s\t%s\t%s\n", reason, test, what
  }
  END { flush() }
' "$LOG" | LC_ALL=C sort -t "$(printf '\t')" -k1,1 -k2,2 -k3,3 | awk -F '\t' '
  { reasons[NR] = $1; rows[NR] = "    " $2 "  " $3; count[$1]++ }
  END {
    if (NR == 0)
      exit
    printf "\n%d test row%s skipped (docs/tests.md says what each needs):\n", NR, NR == 1 ? " was" : "s were"
    for (i = 1; i <= NR; ++i) {
      if (reasons[i] != reasons[i - 1])
        printf "  %s (%d):\n", reasons[i], count[reasons[i]]
      print rows[i]
    }
  }
'
exit 0
