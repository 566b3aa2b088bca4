"""Checks of the README and the pages of docs/.

  docs_check.py links SOURCE
      Every relative link of README.md and docs/*.md names a file that exists,
      and every #anchor a heading of that file.
  docs_check.py commands SOURCE BUILD WORK
      Every code block of docs/*.md is fenced and marked on the line before its
      opening fence (docs/testing.md lists the marks), and the blocks marked
      "run" are run, page by page, in a fresh folder under WORK.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

MARK = re.compile(r"^<!-- docs-test: (run(?: after-example)?|by (\S+)|not run, .+) -->$")
FENCE = re.compile(r"^```")
LINK = re.compile(r"(?<!!)\[[^\]]*\]\(([^)\s]+)\)")


def slug(heading):
    # GitHub's anchor of a heading: lower case, punctuation but hyphens and
    # spaces dropped, each space a hyphen.
    text = heading.strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found, seen, fenced = set(), {}, False
    for line in path.read_text().splitlines():
        if FENCE.match(line):
            fenced = not fenced
        m = re.match(r"^#{1,6} (.+)$", line)
        if m and not fenced:
            s = slug(m.group(1))
            n = seen.get(s, 0)
            seen[s] = n + 1
            found.add(s if n == 0 else f"{s}-{n}")
    return found


def prose(text):
    # The text outside fenced blocks and inline code, where links are.
    out, fenced = [], False
    for line in text.splitlines():
        if FENCE.match(line):
            fenced = not fenced
            continue
        if not fenced:
            out.append(re.sub(r"`[^`]*`", "", line))
    return "\n".join(out)


def check_links(source):
    faults = []
    pages = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    for page in pages:
        for target in LINK.findall(prose(page.read_text())):
            if re.match(r"^[a-z]+:", target):
                continue  # a URL or mailto: not ours to check
            name, _, anchor = target.partition("#")
            path = (page.parent / name).resolve() if name else page
            where = f"{page.relative_to(source)}: ({target})"
            if not path.exists():
                faults.append(f"{where}: no file {name}")
            elif anchor and (path.suffix != ".md" or anchor not in anchors(path)):
                faults.append(f"{where}: no heading #{anchor} in {path.relative_to(source)}")
    return faults


def blocks(page):
    """The code blocks of a page: (line, mark, language, body); faults for blocks out of the rule."""
    lines, found, faults = page.read_text().splitlines(), [], []
    i = 0
    while i < len(lines):
        line = lines[i]
        if FENCE.match(line):
            mark = MARK.match(lines[i - 1]) if i > 0 else None
            start, body = i, []
            i += 1
            while i < len(lines) and not FENCE.match(lines[i]):
                body.append(lines[i])
                i += 1
            if mark is None:
                faults.append(f"{page.name}:{start + 1}: a code block without a docs-test mark on the line before it")
            else:
                found.append((start + 1, mark, line[3:].strip(), "\n".join(body)))
        elif line.startswith("<!-- docs-test:") and not (i + 1 < len(lines) and FENCE.match(lines[i + 1])):
            faults.append(f"{page.name}:{i + 1}: a docs-test mark not followed by a fenced block")
        elif line.startswith("    ") and line.strip() and i > 0 and not lines[i - 1].strip():
            # An indented block: after a blank line and not inside a list item.
            j = i - 1
            while j >= 0 and (not lines[j].strip() or lines[j].startswith(" ")):
                j -= 1
            if j < 0 or not re.match(r"^(\s*[-*] |\s*\d+\. )", lines[j]):
                faults.append(f"{page.name}:{i + 1}: an indented code block (fence it and mark it)")
        i += 1
    return found, faults


def prepare(folder, source, build, example):
    folder.mkdir(parents=True)
    (folder / "build").symlink_to(build)
    shutil.copytree(source / "examples", folder / "examples",
                    ignore=shutil.ignore_patterns("data", "out"))
    if example:
        # What scripts/run-example.sh leaves: the text datasets and the run's outputs.
        data, out = folder / "examples" / "data", folder / "out" / "example"
        out.mkdir(parents=True)
        run([str(build / "make_datasets"), "--earth", "--spacing", "1", "--out", str(data)], folder)
        names = [str(data / f) for f in ("elevation.grd", "heatflow.grd", "age.grd", "crust.grd", "mantle.grd")]
        with open(out / "console.txt", "wb") as console:
            run([str(build / "lithfill2023"), "--batch", "--report", str(out / "example-report.json"),
                 str(out / "example.log"), str(folder / "examples" / "earth.params"),
                 str(folder / "examples" / "global.feg"), *names, str(out / "example-filled.feg")], folder, console)


def run(args, cwd, stdout=None):
    p = subprocess.run(args, cwd=cwd, stdout=stdout if stdout else subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if p.returncode != 0:
        raise SystemExit(f"{' '.join(args)} ended with status {p.returncode}:\n{p.stderr.decode(errors='replace')}")


def check_commands(source, build, work):
    faults, ran = [], 0
    shutil.rmtree(work, ignore_errors=True)
    for page in sorted((source / "docs").glob("*.md")):
        found, page_faults = blocks(page)
        faults += page_faults
        runs = [b for b in found if b[1].group(1).startswith("run")]
        for line, mark, _, _ in found:
            test = mark.group(2)
            if test and not ((source / test).is_file() and f"docs/{page.name}" in (source / test).read_text()):
                faults.append(f"{page.name}:{line}: {test} does not exist or does not read docs/{page.name}")
        if not runs:
            continue
        folder = work / page.stem
        prepare(folder, source, build, any(b[1].group(1) == "run after-example" for b in runs))
        for line, mark, language, body in runs:
            if language not in ("sh", "bash"):
                faults.append(f"{page.name}:{line}: a block marked to run is not a shell block")
                continue
            p = subprocess.run(["bash", "-e", "-c", body], cwd=folder, capture_output=True, timeout=600)
            ran += 1
            if p.returncode != 0:
                faults.append(f"{page.name}:{line}: the block ended with status {p.returncode}:\n{body}\n"
                              f"{p.stderr.decode(errors='replace')}")
    print(f"{ran} blocks run")
    return faults


def main():
    mode, source = sys.argv[1], Path(sys.argv[2]).resolve()
    if mode == "links":
        faults = check_links(source)
    else:
        faults = check_commands(source, Path(sys.argv[3]).resolve(), Path(sys.argv[4]).resolve())
    for f in faults:
        print(f, file=sys.stderr)
    sys.exit(1 if faults else 0)


if __name__ == "__main__":
    main()
