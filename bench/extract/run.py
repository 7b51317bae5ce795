#!/usr/bin/env python3
"""Extraction benchmark: our extract_zip against `unzip -q -o` and `bsdtar -xf`.

Each round runs every tool once on the same archive into a fresh folder, in a
rotating order, so drift on a shared machine hits all tools alike. Reports the
median wall time, the median CPU time (user + system, steadier when other work
competes for the cores) and our ratio to each tool (below 1.0 = we are faster).
Archives are generated once into the cache folder and reused.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

ARCHIVES = [
    ("small", "small-deflate.zip", "20,000 small files, Deflate"),
    ("deflate", "large-deflate.zip", "4 x 256 MiB, Deflate"),
    ("stored", "large-stored.zip", "4 x 256 MiB, stored"),
    ("zstd", "large-zstd.zip", "4 x 256 MiB, Zstandard"),
]


def tools_for(kind, ours, archive, target):
    tools = [("ours", [ours, archive, target])]
    if kind != "zstd":  # unzip cannot read Zstandard entries
        tools.append(("unzip", ["unzip", "-q", "-o", archive, "-d", target]))
    tools.append(("bsdtar", ["bsdtar", "-xf", archive, "-C", target]))
    return tools


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    os.sync()  # the previous run's dirty pages must not be written back on the next tool's time


def timed(command):
    """Wall and CPU seconds of one run, and extract_zip's own time when ours reports it."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
    output = process.stdout.read()
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"failed: {' '.join(command)}")
    inner = None
    for line in output.splitlines():
        if line.startswith("extract_zip "):
            inner = float(line.split()[1])
    return wall, usage.ru_utime + usage.ru_stime, inner


def tree_summary(folder):
    files = 0
    size = 0
    for root, _, names in os.walk(folder):
        for name in names:
            files += 1
            size += os.path.getsize(os.path.join(root, name))
    return files, size


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/default", help="CMake build folder holding bench/extract")
    parser.add_argument("--cache", default="build/bench-cache/extract", help="where archives and outputs go")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", default="", help="comma-separated subset of: small,deflate,stored,zstd")
    args = parser.parse_args()

    ours = os.path.abspath(os.path.join(args.build, "bench/extract/bench_extract"))
    maker = os.path.abspath(os.path.join(args.build, "bench/extract/bench_extract_archives"))
    os.makedirs(args.cache, exist_ok=True)
    wanted = [a for a in ARCHIVES if not args.only or a[0] in args.only.split(",")]

    print("ours = the whole process, loading the archive file into memory included;")
    print("extract_zip = ours from an archive already in memory, as in the app.")
    print("Ratios are ours / tool on median times: below 1.00 we are faster.")
    print()
    print(f"{'archive':28} {'tool':12} {'wall s':>7} {'cpu s':>7}   {'extract_zip/tool':>16} {'ours/tool':>9} {'cpu ours/tool':>13}")
    for kind, name, label in wanted:
        archive = os.path.abspath(os.path.join(args.cache, name))
        if not os.path.exists(archive):
            subprocess.run([maker, args.cache, kind], check=True, stdout=subprocess.DEVNULL)
        target = os.path.abspath(os.path.join(args.cache, "out"))
        tools = tools_for(kind, ours, archive, target)

        # Same files, same sizes, from every tool.
        summaries = set()
        for tool, command in tools:
            fresh(target)
            timed(command)
            summaries.add(tree_summary(target))
        if len(summaries) != 1:
            sys.exit(f"{name}: the tools extracted different trees: {summaries}")

        results = {tool: ([], []) for tool, _ in tools}
        inner_times = []
        for round_index in range(args.rounds):
            shift = round_index % len(tools)
            for tool, command in tools[shift:] + tools[:shift]:
                fresh(target)
                wall, cpu, inner = timed(command)
                results[tool][0].append(wall)
                results[tool][1].append(cpu)
                if inner is not None:
                    inner_times.append(inner)
        shutil.rmtree(target, ignore_errors=True)

        our_wall = statistics.median(results["ours"][0])
        our_cpu = statistics.median(results["ours"][1])
        our_inner = statistics.median(inner_times)
        print(f"{label:28} {'extract_zip':12} {our_inner:7.2f}")
        for tool, (walls, cpus) in results.items():
            wall = statistics.median(walls)
            cpu = statistics.median(cpus)
            ratio = "" if tool == "ours" else f"   {our_inner / wall:16.2f} {our_wall / wall:9.2f} {our_cpu / cpu:13.2f}"
            print(f"{label:28} {tool:12} {wall:7.2f} {cpu:7.2f}{ratio}")
        sys.stdout.flush()


if __name__ == "__main__":
    main()
