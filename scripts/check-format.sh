#!/usr/bin/env bash
# Fails when a C++ file of the project is off its .clang-format: prints each
# such file and what clang-format would change in it. Formats nothing.
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    reformat those files in place
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"

# The style's output differs between clang-format releases: the project keeps
# the one Debian 12 ships.
CF="${CLANG_FORMAT:-$(command -v clang-format-14 || command -v clang-format || true)}"
if [ -z "$CF" ]; then
  echo "check-format: clang-format not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

mapfile -d '' files < <(find app host tests bench -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)

if [ "${1:-}" = "--fix" ]; then
  "$CF" -i "${files[@]}"
  exit 0
fi

# One run over every file: clang-format names each replacement it would make.
report="$("$CF" --dry-run "${files[@]}" 2>&1 || true)"
mapfile -t bad < <(printf '%s\n' "$report" | sed -n 's/^\(.*\):[0-9]*:[0-9]*: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ "${#bad[@]}" -gt 0 ]; then
  for f in "${bad[@]}"; do
    echo "off the project's format: $f"
    diff -u "$f" <("$CF" "$f") | head -40 || true
  done
  echo "check-format: ${#bad[@]} file(s) off .clang-format; scripts/check-format.sh --fix reformats them" >&2
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
