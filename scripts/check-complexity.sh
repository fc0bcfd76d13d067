#!/usr/bin/env bash
# Fails when a function of a C++ file of app/ or host/ changed since a base
# is over a threshold of .clang-tidy (cognitive complexity, lines) and
# scripts/complexity-exceptions.txt does not list it, or lists it smaller
# than it has grown. Prints each such function with its figures.
#   scripts/check-complexity.sh [BUILD_DIR [BASE]]
# BUILD_DIR holds the build's compile_commands.json (default: build).
# BASE (or MERVATO_TIDY_BASE) is a commit: the files changed since it, the
# work tree's changes and new files included, are checked. By default it is
# where the branch left main (or origin/main), or, on main itself, the
# commit before the last one (so the last change merged is checked).
# MERVATO_TIDY_FILES, a list of files, checks those instead; without git
# every file is checked.
# Exits 77, which ctest counts as skipped, only when clang-tidy is absent.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
BUILD="${1:-build}"
BASE="${2:-${MERVATO_TIDY_BASE:-}}"
EXCEPTIONS="scripts/complexity-exceptions.txt"

# clang-tidy must be the release of the compiler that made the build's
# precompiled headers, which it reads.
CT="${CLANG_TIDY:-$(command -v clang-tidy-14 || command -v clang-tidy || true)}"
if [ -z "$CT" ]; then
  # In QtTest's words, so that scripts/skipped-tests.sh names it.
  echo "SKIP   : style/clang-tidy() clang-tidy is not installed (scripts/install-deps.sh installs clang-tidy-14)"
  echo "   Loc: [scripts/check-complexity.sh(0)]"
  exit 77
fi
DB="$BUILD/compile_commands.json"
if [ ! -f "$DB" ]; then
  echo "check-complexity: $DB not found: configure the build first (CMAKE_EXPORT_COMPILE_COMMANDS)" >&2
  exit 1
fi

# The files to check, relative to the source folder.
if [ -n "${MERVATO_TIDY_FILES:-}" ]; then
  read -r -a changed <<<"$MERVATO_TIDY_FILES"
  why="the files named by MERVATO_TIDY_FILES"
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  if [ -z "$BASE" ]; then
    MAIN=""
    for ref in refs/heads/main refs/remotes/origin/main; do
      if git rev-parse -q --verify "$ref" >/dev/null; then
        MAIN="$ref"
        break
      fi
    done
    if [ -n "$MAIN" ] && [ "$(git rev-parse HEAD)" != "$(git rev-parse "$MAIN")" ]; then
      BASE="$(git merge-base HEAD "$MAIN")"
    elif git rev-parse -q --verify 'HEAD~1' >/dev/null; then
      BASE="HEAD~1"
    else
      BASE="$(git hash-object -t tree /dev/null)"
    fi
  fi
  mapfile -t changed < <( (git diff --name-only --diff-filter=d "$BASE" -- app host; git ls-files --others --exclude-standard -- app host) | sort -u)
  why="the files changed since $(git rev-parse --short "$BASE" 2>/dev/null || echo "$BASE")"
else
  mapfile -t changed < <(find app host -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
  why="every file (no git here to tell what changed)"
fi

# The translation units: each changed .cpp, and for a changed header the
# .cpp beside it of the same name (its functions are reported through it).
mapfile -t units < <(python3 - "$DB" "$ROOT" "${changed[@]}" <<'EOF'
import json, os, sys
db, root, files = sys.argv[1], sys.argv[2], sys.argv[3:]
known = {os.path.relpath(os.path.realpath(e["file"]), os.path.realpath(root))
         for e in json.load(open(db))}
out = set()
for f in files:
    if not (f.startswith("app/") or f.startswith("host/")):
        continue
    stem, ext = os.path.splitext(f)
    if ext == ".cpp" and f in known:
        out.add(f)
    elif ext == ".h" and stem + ".cpp" in known:
        out.add(stem + ".cpp")
print("\n".join(sorted(out)))
EOF
)
if [ "${#units[@]}" -eq 0 ] || [ -z "${units[0]}" ]; then
  echo "check-complexity: no C++ file of app/ or host/ among $why"
  exit 0
fi

report="$(mktemp)"
trap 'rm -f "$report"' EXIT
JOBS="${MERVATO_TIDY_JOBS:-$(nproc 2>/dev/null || echo 2)}"
# A file clang-tidy cannot compile is not checked: that fails too.
printf '%s\0' "${units[@]}" | xargs -0 -P "$JOBS" -n 1 "$CT" -p "$BUILD" --quiet >>"$report" 2>&1 || true
if grep -q ': error: ' "$report"; then
  grep ': error: ' "$report" | head -20
  echo "check-complexity: clang-tidy could not read every file (is the build up to date?)" >&2
  exit 1
fi

python3 - "$report" "$EXCEPTIONS" "$ROOT" "$why" "${#units[@]}" "${changed[@]}" <<'EOF'
import os, re, sys
report, exceptions, root, why, count = sys.argv[1:6]
changed = set(sys.argv[6:])
root = os.path.realpath(root)

# What clang-tidy found: per file and function, its complexity and lines
# (the largest, when a name is defined twice in a file).
found = {}
warning = re.compile(r"^(.*?):\d+:\d+: warning: function '([^']*)' (has cognitive complexity of (\d+)|exceeds recommended size)")
lines_note = re.compile(r"^(.*?):\d+:\d+: note: (\d+) lines including whitespace and comments")
last = None
for line in open(report, encoding="utf-8", errors="replace"):
    m = warning.match(line)
    if m:
        path = os.path.relpath(os.path.realpath(m.group(1)), root)
        last = (path, m.group(2)) if path in changed else None
        if last and m.group(4):
            entry = found.setdefault(last, [0, 0])
            entry[0] = max(entry[0], int(m.group(4)))
        continue
    m = lines_note.match(line)
    if m and last:
        entry = found.setdefault(last, [0, 0])
        entry[1] = max(entry[1], int(m.group(2)))

# The exceptions: file, function, complexity and lines allowed ("-" for
# under the threshold), then the reason.
allowed = {}
bad_lines = []
for n, line in enumerate(open(os.path.join(root, exceptions), encoding="utf-8"), 1):
    line = line.strip()
    if not line or line.startswith("#"):
        continue
    parts = line.split(None, 4)
    if len(parts) < 5 or not all(p == "-" or p.isdigit() for p in parts[2:4]):
        bad_lines.append(f"{exceptions}:{n}: needs: file function complexity lines reason")
        continue
    allowed[(parts[0], parts[1])] = [0 if p == "-" else int(p) for p in parts[2:4]]

failures = list(bad_lines)
for (path, name), (complexity, lines) in sorted(found.items()):
    limit = allowed.get((path, name))
    if limit is None:
        failures.append(f"{path}: {name}: complexity {complexity or '-'}, {lines or '-'} lines: over a threshold of .clang-tidy "
                        f"(split it, or list it in {exceptions} with its reason)")
        continue
    grown = [f"{what} {now} (listed {then or '-'})"
             for what, now, then in (("complexity", complexity, limit[0]), ("lines", lines, limit[1])) if now > then]
    if grown:
        failures.append(f"{path}: {name}: grew past its exception: {', '.join(grown)}")
for (path, name), limit in sorted(allowed.items()):
    if path not in changed:
        continue
    if (path, name) not in found:
        print(f"note: {path}: {name} is under both thresholds now: its line in {exceptions} can go")
    elif found[(path, name)] != limit and all(now <= then for now, then in zip(found[(path, name)], limit)):
        print(f"note: {path}: {name} is now complexity {found[(path, name)][0] or '-'}, "
              f"{found[(path, name)][1] or '-'} lines: {exceptions} may say so")

if failures:
    print("\n".join(failures))
    print(f"check-complexity: {len(failures)} function(s) over .clang-tidy's thresholds in {why}", file=sys.stderr)
    sys.exit(1)
print(f"check-complexity: {count} file(s) of {why}: no function over .clang-tidy's thresholds but the listed ones")
EOF
