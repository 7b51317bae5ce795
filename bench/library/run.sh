#!/usr/bin/env bash
# Library store benchmark: time of get_library and of one change (fresh read,
# change, atomic rewrite, fresh read) at 100, 1,000 and 10,000 products, side
# by side with the same steps in Python's json module. Each figure is the
# median of interleaved rounds, as wall time and as thread CPU time (the
# steadier one on a shared machine: it leaves out waiting for the disk and
# for other processes); the per-product column stays flat when the cost
# grows linearly.
# Usage: bench/library/run.sh [build folder] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/default}
rounds=${2:-3}
cmake --build "$build" --target library_bench >/dev/null
ours_out=$(mktemp)
reference_out=$(mktemp)
trap 'rm -f "$ours_out" "$reference_out"' EXIT
for ((round = 0; round < rounds; round++)); do
  "$build/bench/library/library_bench" | tail -n +2 >>"$ours_out"
  python3 bench/library/reference.py >>"$reference_out"
done
python3 - "$ours_out" "$reference_out" <<'PY'
import statistics, sys

def medians(path):
    rows = {}
    for line in open(path):
        products, *times = line.split()
        rows.setdefault(int(products), []).append([float(t) for t in times])
    return {n: [statistics.median(column) for column in zip(*runs)] for n, runs in rows.items()}

ours, reference = medians(sys.argv[1]), medians(sys.argv[2])
columns = ["get_library wall", "get_library cpu", "change wall", "change cpu"]
for index, name in enumerate(columns):
    print(f"{name} (ms; ratio = ours / python; us per product shows linearity)")
    print(f"  {'products':>9} {'ours':>10} {'python':>10} {'ratio':>7} {'us/product':>11}")
    for n in sorted(ours):
        mine, theirs = ours[n][index], reference[n][index]
        print(f"  {n:9d} {mine:10.3f} {theirs:10.3f} {mine / theirs:7.2f} {mine * 1000 / n:11.3f}")
PY
