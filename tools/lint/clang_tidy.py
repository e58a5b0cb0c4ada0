#!/usr/bin/env python3
"""Runs clang-tidy (the tree's .clang-tidy) over every file of the tree that compile_commands.json
names, a process a core, and prints what it finds; exits 1 when it finds anything.

A file found clean is remembered under the cache folder by a key of everything its result depends
on: clang-tidy's version, .clang-tidy, the file's compile command, its text and the text of every
header in the tree. A later run skips a file whose key is remembered, so only what a change touches
is read again (a change to any header reads every file again).
"""

import argparse
import concurrent.futures
import hashlib
import json
import os
import subprocess
import sys
import time
from pathlib import Path

# The compile commands are GCC's. Clang 16 takes C++23 as c++2b, and GCC 12's <expected> asks for a
# concepts level Clang 16 implements without announcing it; Asio is told that Clang has the
# standard coroutines, which it looks for only in GCC. The build's -Werror (TOLVI_WERROR) is left
# to GCC: Clang's own warnings differ from GCC's and are not what this run looks for.
EXTRA_ARGS = [
    "-std=c++2b",
    "-Wno-unknown-warning-option",
    "-Wno-error",
    "-U__cpp_concepts",
    "-D__cpp_concepts=202002L",
    "-DASIO_HAS_CO_AWAIT=1",
    "-DASIO_HAS_STD_COROUTINE=1",
]
TREE = ("src", "context", "tests", "tools", "bench")
HEADERS = (".hpp", ".h", ".inc")
# What clang-tidy says besides its findings.
CHATTER = ("warnings generated", "warning generated", "Suppressed ", "Use -header-filter=", "treated as error")


def digest(*parts: bytes) -> str:
    h = hashlib.sha256()
    for part in parts:
        h.update(len(part).to_bytes(8, "little"))
        h.update(part)
    return h.hexdigest()


def headers_digest(root: Path) -> bytes:
    h = hashlib.sha256()
    for folder in TREE:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in HEADERS and path.is_file():
                h.update(str(path.relative_to(root)).encode())
                h.update(path.read_bytes())
    return h.digest()


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="the build folder with compile_commands.json")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--clang-tidy", default="clang-tidy-16")
    parser.add_argument("--cache", default=None, help="where clean files are remembered (default: the user's cache)")
    args = parser.parse_args()

    root = Path.cwd()
    cache = Path(args.cache or os.environ.get("XDG_CACHE_HOME") or Path.home() / ".cache") / "tolvi-clang-tidy"
    cache.mkdir(parents=True, exist_ok=True)

    version = subprocess.run([args.clang_tidy, "--version"], capture_output=True, check=True).stdout
    config = (root / ".clang-tidy").read_bytes()
    headers = headers_digest(root)
    entries = json.loads((Path(args.build) / "compile_commands.json").read_text())

    pending = []
    skipped = 0
    for entry in entries:
        path = Path(entry["file"])
        try:
            relative = path.relative_to(root)
        except ValueError:
            continue
        if relative.parts[0] not in TREE:
            continue
        command = entry.get("command") or " ".join(entry["arguments"])
        key = digest(version, config, headers, command.replace(str(root), ".").encode(), path.read_bytes())
        if (cache / key).exists():
            skipped += 1
        else:
            pending.append((str(relative), key))

    def tidy(item):
        relative, key = item
        run = subprocess.run(
            [args.clang_tidy, "-p", args.build, "--quiet", *(f"--extra-arg={a}" for a in EXTRA_ARGS), relative],
            capture_output=True,
            text=True,
        )
        lines = [line for line in (run.stdout + run.stderr).splitlines() if not any(c in line for c in CHATTER)]
        if run.returncode == 0 and not lines:
            (cache / key).touch()
            return relative, None
        return relative, "\n".join(lines) or f"clang-tidy exited with {run.returncode}"

    started = time.monotonic()
    faults = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for relative, found in pool.map(tidy, pending):
            if found:
                faults += 1
                print(f"--- {relative}\n{found}", flush=True)
    seconds = time.monotonic() - started
    print(f"clang-tidy: {len(pending)} files read in {seconds:.0f} s ({skipped} unchanged since a clean run), "
          f"{faults} with findings")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
