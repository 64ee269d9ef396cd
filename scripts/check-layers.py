#!/usr/bin/env python3
"""Checks every #include "..." of src/ against the layer table (scripts/layers.txt).

Usage: check-layers.py [--figures]   (run from anywhere; reads the tracked files of the checkout)
Prints each include that runs against the table and exits 1 when there is any; --figures also
prints the count of includes between each pair of layers.
"""
import re
import subprocess
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)


def read_table(path):
    layers = []  # (folders, allowed)
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        if ":" not in line:
            sys.exit(f"{path}:{number}: a layer line is 'folders: allowed folders'")
        own, allowed = line.split(":", 1)
        layers.append((own.split(), set(allowed.split())))
    return layers


def matches(folder, parts):
    pattern = folder.split("/")
    if len(parts) <= len(pattern):  # the last part is the file's name
        return False
    return all(p == "*" or p == q for p, q in zip(pattern, parts))


def layer_of(layers, path):
    """The layer line and folder of a path under src/: the longest folder that starts it."""
    parts = path.split("/")
    best = None
    for index, (own, _) in enumerate(layers):
        for folder in own:
            if matches(folder, parts) and (best is None or folder.count("/") > best[1].count("/")):
                best = (index, folder)
    return best


def main():
    layers = read_table(REPO / "scripts" / "layers.txt")
    files = subprocess.run(["git", "-C", str(REPO), "ls-files", "--cached", "--others", "--exclude-standard", "src/*.h", "src/*.cpp"],
                           capture_output=True, text=True, check=True).stdout.split()
    bad = []
    unknown = []
    pairs = {}
    for name in files:
        path = name[len("src/"):]
        mine = layer_of(layers, path)
        if mine is None:
            unknown.append(name)
            continue
        text = (REPO / name).read_text(encoding="utf-8", errors="replace")
        for included in INCLUDE.findall(text):
            if not (REPO / "src" / included).exists():
                continue  # a file of the same folder named without its path, or a generated one
            theirs = layer_of(layers, included)
            if theirs is None:
                unknown.append(f"{name} includes {included}")
                continue
            key = (mine[1], theirs[1])
            pairs[key] = pairs.get(key, 0) + 1
            if theirs[0] == mine[0]:
                continue
            if theirs[1] not in layers[mine[0]][1]:
                bad.append(f"{name}: {included} ({mine[1]} may not include {theirs[1]})")
    if "--figures" in sys.argv:
        for (a, b), n in sorted(pairs.items()):
            if a != b:
                print(f"{n:5d}  {a} -> {b}")
    for line in unknown:
        print(f"no layer in scripts/layers.txt: {line}")
    for line in bad:
        print(f"against the layer table: {line}")
    if bad or unknown:
        return 1
    print(f"every include of {len(files)} files follows the layer table")
    return 0


if __name__ == "__main__":
    sys.exit(main())
