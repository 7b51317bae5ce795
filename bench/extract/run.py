#!/usr/bin/env python3
"""Extraction benchmark: our extract_zip against the fastest other tool that
reads each compression method on this machine.

Every method (stored, Deflate, Deflate64, BZIP2, LZMA, XZ, Zstandard) is
timed on three archives: "many" (20,000 small files in 100 folders), "few"
(4 large files and 40 small ones) and "one" (a single large file). The
reference is bsdtar for Deflate, XZ and Zstandard, 7z for Deflate64, BZIP2
and LZMA (7z decodes BZIP2 with two threads), and both for stored entries.

Each round runs every tool once on the same archive into a fresh folder, in
a rotating order, so drift on a shared machine hits all tools alike. For each
tool the table shows the median wall time of the rounds with their min-max,
and the ratio ours / tool: the ratio of the medians, then the min-max of the
per-round ratios (below 1.00 we are faster). "ours" is the whole process,
loading the archive file into memory included; "extract_zip" is the time our
process spent in extract_zip on the archive already in memory, as in the app.
The goal is <= 0.50 on archives of more than one entry and <= 1.00 on a
single large entry. CPU time (user + system) is shown too: it is steadier
than wall time when other work competes for the cores.

Archives are generated on first use into the cache folder (several minutes
for all of them) and reused; outputs go there too and are removed after each
archive.

usage: python3 bench/extract/run.py [--build build/default]
           [--cache build/bench-cache/extract] [--rounds 5]
           [--methods stored,deflate,...] [--shapes many,few,one]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

METHODS = ["stored", "deflate", "deflate64", "bzip2", "lzma", "xz", "zstd"]
SHAPES = ["many", "few", "one"]
REFERENCES = {
    "stored": ["bsdtar", "7z"],
    "deflate": ["bsdtar"],
    "deflate64": ["7z"],
    "bzip2": ["7z"],
    "lzma": ["7z"],
    "xz": ["bsdtar"],
    "zstd": ["bsdtar"],
}
GOALS = {"many": 0.5, "few": 0.5, "one": 1.0}


def command(tool, ours, archive, target):
    if tool == "ours":
        return [ours, archive, target]
    if tool == "bsdtar":
        return ["bsdtar", "-xf", archive, "-C", target]
    return ["7z", "x", "-y", "-bd", "-bso0", "-bsp0", "-o" + target, archive]


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    os.sync()  # the previous run's dirty pages must not be written back on the next tool's time


def timed(cmd):
    """Wall and CPU seconds of one run, and extract_zip's own time when ours reports it."""
    start = time.perf_counter()
    process = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    output, errors = process.communicate()
    wall = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit(f"failed: {' '.join(cmd)}\n{errors}")
    inner = None
    for line in output.splitlines():
        if line.startswith("extract_zip "):
            inner = float(line.split()[1])
    return wall, inner


def children_cpu():
    usage = os.times()
    return usage.children_user + usage.children_system


def tree_summary(folder):
    files = 0
    size = 0
    for root, _, names in os.walk(folder):
        for name in names:
            files += 1
            size += os.path.getsize(os.path.join(root, name))
    return files, size


def spread(values):
    return f"{statistics.median(values):6.2f} [{min(values):.2f}-{max(values):.2f}]"


def bench_archive(args, ours, maker, method, shape):
    archive = os.path.abspath(os.path.join(args.cache, f"{shape}-{method}.zip"))
    if not os.path.exists(archive):
        print(f"(writing {os.path.basename(archive)})", file=sys.stderr, flush=True)
        subprocess.run([maker, args.cache, method, shape], check=True, stdout=subprocess.DEVNULL)
    # A folder of this run's own, so two runs sharing a cache never write into each other's output.
    target = os.path.abspath(tempfile.mkdtemp(prefix="out-", dir=args.cache))
    tools = ["ours"] + REFERENCES[method]

    # Same files, same sizes, from every tool.
    summaries = {}
    for tool in tools:
        fresh(target)
        timed(command(tool, ours, archive, target))
        summaries[tool] = tree_summary(target)
    if len(set(summaries.values())) != 1:
        sys.exit(f"{archive}: the tools extracted different trees: {summaries}")
    files, size = summaries["ours"]

    walls = {tool: [] for tool in tools}
    cpus = {tool: [] for tool in tools}
    inner = []
    for round_index in range(args.rounds):
        shift = round_index % len(tools)
        for tool in tools[shift:] + tools[:shift]:
            fresh(target)
            cpu_before = children_cpu()
            wall, inner_time = timed(command(tool, ours, archive, target))
            walls[tool].append(wall)
            cpus[tool].append(children_cpu() - cpu_before)
            if inner_time is not None:
                inner.append(inner_time)
    shutil.rmtree(target, ignore_errors=True)

    label = f"{method} {shape} ({files} files, {size / 2**20:.0f} MiB)"
    print(f"{label}")
    print(f"  {'ours':12} wall {spread(walls['ours'])}  cpu {spread(cpus['ours'])}")
    print(f"  {'extract_zip':12} wall {spread(inner)}")
    for tool in tools[1:]:
        ratios = [o / t for o, t in zip(walls["ours"], walls[tool])]
        inner_ratios = [o / t for o, t in zip(inner, walls[tool])]
        cpu_ratio = statistics.median(cpus["ours"]) / statistics.median(cpus[tool])
        print(f"  {tool:12} wall {spread(walls[tool])}  cpu {spread(cpus[tool])}")
        print(f"  {'ratio':12} ours/{tool} {statistics.median(walls['ours']) / statistics.median(walls[tool]):.2f}"
              f" [{min(ratios):.2f}-{max(ratios):.2f}]"
              f"  extract_zip/{tool} {statistics.median(inner) / statistics.median(walls[tool]):.2f}"
              f" [{min(inner_ratios):.2f}-{max(inner_ratios):.2f}]"
              f"  cpu {cpu_ratio:.2f}  goal <= {GOALS[shape]:.2f}")
    sys.stdout.flush()
    return [(method, shape, tool, statistics.median(walls["ours"]) / statistics.median(walls[tool]),
             min(ratios), max(ratios)) for tool in tools[1:]
            for ratios in [[o / t for o, t in zip(walls["ours"], walls[tool])]]]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/default", help="CMake build folder holding bench/extract")
    parser.add_argument("--cache", default="build/bench-cache/extract", help="where archives and outputs go")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--methods", default=",".join(METHODS), help="comma-separated subset of: " + ",".join(METHODS))
    parser.add_argument("--shapes", default=",".join(SHAPES), help="comma-separated subset of: " + ",".join(SHAPES))
    args = parser.parse_args()

    ours = os.path.abspath(os.path.join(args.build, "bench/extract/bench_extract"))
    maker = os.path.abspath(os.path.join(args.build, "bench/extract/bench_extract_archives"))
    os.makedirs(args.cache, exist_ok=True)
    methods = [m for m in args.methods.split(",") if m]
    shapes = [s for s in args.shapes.split(",") if s]
    for name in methods:
        if name not in METHODS:
            sys.exit(f"unknown method {name}")
    for name in shapes:
        if name not in SHAPES:
            sys.exit(f"unknown shape {name}")

    print(f"{args.rounds} interleaved rounds per archive; times in seconds as median [min-max];")
    print("ratios below 1.00 mean we are faster.")
    print()
    summary = []
    for method in methods:
        for shape in shapes:
            summary += bench_archive(args, ours, maker, method, shape)

    print()
    print(f"{'method':10} {'shape':5} {'reference':9} {'ours/ref':>8} {'min-max':>11} {'goal':>5}")
    for method, shape, tool, ratio, low, high in summary:
        mark = "" if ratio <= GOALS[shape] else "  (goal missed)"
        print(f"{method:10} {shape:5} {tool:9} {ratio:8.2f} {low:5.2f}-{high:<5.2f} {GOALS[shape]:5.2f}{mark}")


if __name__ == "__main__":
    main()
