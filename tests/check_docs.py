#!/usr/bin/python3
"""Checks the owner's guide and the design notes against what they point at.

- Every bullet of the README's "Using the program" stays short enough to
  read at a glance (MAX_BULLET characters); its detail belongs in docs/.
- Every relative link of README.md and docs/*.md leads to a file that
  exists, and a link to a heading (#...) to a heading of that file.
- The table of skipped rows in docs/tests.md names, for each reason it
  quotes, every test program whose own source skips with that reason.

Run from anywhere: python3 tests/check_docs.py [source dir]. Prints each
fault and exits 1 when there is one.
"""
import pathlib
import re
import sys

MAX_BULLET = 1200

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
faults = []


def slug(heading):
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def headings(path):
    return {slug(m.group(1)) for m in re.finditer(r"^#+\s+(.*)$", path.read_text(encoding="utf-8"), re.M)}


# The owner's bullets.
readme = (root / "README.md").read_text(encoding="utf-8")
section = re.search(r"^## Using the program\n(.*?)(?=^## )", readme, re.M | re.S)
if not section:
    faults.append("README.md: no section \"Using the program\"")
else:
    for line in section.group(1).splitlines():
        if line.startswith("- **") and len(line) > MAX_BULLET:
            title = re.match(r"- \*\*(.*?)\*\*", line)
            faults.append(f"README.md: the bullet \"{title.group(1) if title else line[:30]}\" holds {len(line)} "
                          f"characters, more than {MAX_BULLET}: move its detail to docs/")

# Links.
for page in [root / "README.md", *sorted((root / "docs").glob("*.md"))]:
    for target in re.findall(r"\]\(([^)\s]+)\)", page.read_text(encoding="utf-8")):
        if re.match(r"[a-z]+:", target):
            continue
        path, _, anchor = target.partition("#")
        where = (page.parent / path).resolve() if path else page
        if not where.exists():
            faults.append(f"{page.relative_to(root)}: the link {target} leads to no file")
        elif anchor and where.suffix == ".md" and anchor not in headings(where):
            faults.append(f"{page.relative_to(root)}: the link {target} leads to no heading of {path or page.name}")

# The skipped rows' table.
sources = {p.stem: p.read_text(encoding="utf-8", errors="replace") for p in (root / "tests").rglob("tst_*.cpp")}
tests_md = (root / "docs" / "tests.md").read_text(encoding="utf-8")
for row in re.findall(r"^\| (`.*?) \| .*? \| (.*?) \|$", tests_md, re.M):
    reasons, where = row
    named = set(re.findall(r"`(tst_\w+)`", where))
    for name in named:
        if name not in sources:
            faults.append(f"docs/tests.md: {name} is no test program")
    if not named:
        continue  # "the same", "every row below that mounts"
    for reason in re.findall(r"`([^`]+)`", reasons):
        if "..." in reason or "<" in reason:
            continue
        skipping = {name for name, text in sources.items() if re.search(r"QSKIP\(\s*\"" + re.escape(reason), text)}
        for name in sorted(skipping - named):
            faults.append(f"docs/tests.md: {name} skips with \"{reason}\" but its row does not name it")

for fault in faults:
    print(fault)
sys.exit(1 if faults else 0)
