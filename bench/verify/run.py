#!/usr/bin/env python3
"""Verify benchmark on the vendor simulator's large product (BIG-LIBRARY, 68
files of 16 MiB, over 1 GB): checking the installed files against the
installation's list (sizes, then CRC-32 on every core; bench_verify) against
the two tools a user would reach for, `7z t` of the product's archive and
`cksum` over the installed files. Goal: <= 0.50 x the faster of the two.

The archive is extracted once (bsdtar) into the work folder. One untimed pass
of each command first, so all of them read from the page cache; then
interleaved rounds in a rotating order. Times are medians with their min-max;
ratios are the ratio of the medians, then the min-max of the per-round ratios.
CPU time (user + system) is shown too: on a shared machine it tells how much
work each tool does where wall time also tells how many cores it got.
"ours" is the whole process (mapping the archive and reading its central
directory included); "verify_files" is the check alone, as the app runs it.

Then one row for repair: a byte of one installed file is flipped and the
file is brought back from the simulator the way a repair does it
(bench_repair: a look at the archive's central directory by Range, then that
entry alone); the simulator's request log gives every byte asked for, set
against the archive's size. The check that follows proves the file whole again.

usage: python3 bench/verify/run.py [--build build/default] [--rounds 7]
           [--cache-dir DIR] [--work-dir DIR]
The simulator generates the archive into --cache-dir on first use (default:
the simulator's own cache). --work-dir (default build/bench-cache/verify)
receives the installed product.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
FILE_NAME = "Big_Library.zip"
GOAL = 0.5


def large_archive(build, cache_dir):
    """Has the simulator generate the archive (when missing) and returns its path."""
    sim = subprocess.Popen(
        [os.path.join(build, "tools/vendor-sim/vendor-sim"), "--port", "0", "--cache-dir", cache_dir,
         "--prepare-large"],
        stdout=subprocess.PIPE, text=True)
    try:
        for line in sim.stdout:
            if re.match(r"Listening on port (\d+)", line):
                break
        else:
            sys.exit("the simulator did not start")
    finally:
        sim.terminate()
        sim.wait()
    archive = os.path.join(cache_dir, "v1-" + FILE_NAME)
    if not os.path.exists(archive):
        sys.exit(f"no archive at {archive}")
    return archive


def range_bytes(header, archive_size):
    """The bytes one logged Range header asked for ("-": the whole archive)."""
    if header == "-":
        return archive_size
    found = re.fullmatch(r"bytes=(\d*)-(\d*)", header)
    if not found:
        sys.exit(f"unexpected Range in the request log: {header}")
    first, last = found.groups()
    if first == "":
        return min(int(last), archive_size)
    return (int(last) if last else archive_size - 1) - int(first) + 1


def repair_row(build, cache_dir, archive, install, product, verify_command):
    """Damages one file, repairs it through the simulator, prints what was fetched."""
    victim = sorted(os.path.join(top, name) for top, _, names in os.walk(product) for name in names
                    if name.endswith(".wav"))[0]
    with open(victim, "r+b") as damaged:
        damaged.seek(os.path.getsize(victim) // 2)
        byte = damaged.read(1)
        damaged.seek(-1, os.SEEK_CUR)
        damaged.write(bytes([byte[0] ^ 0xFF]))
    log = os.path.join(install, "requests.log")
    if os.path.exists(log):
        os.remove(log)
    sim = subprocess.Popen(
        [os.path.join(build, "tools/vendor-sim/vendor-sim"), "--port", "0", "--cache-dir", cache_dir,
         "--request-log", log],
        stdout=subprocess.PIPE, text=True)
    try:
        port = None
        for line in sim.stdout:
            found = re.match(r"Listening on port (\d+)", line)
            if found:
                port = found.group(1)
                break
        if port is None:
            sys.exit("the simulator did not start")
        url = f"http://127.0.0.1:{port}/archives/{FILE_NAME}"
        relative = os.path.relpath(victim, product)
        seconds, _, out = timed([os.path.join(build, "bench/verify/bench_repair"), url, install, FILE_NAME, relative])
    finally:
        sim.terminate()
        sim.wait()
    archive_size = os.path.getsize(archive)
    with open(log) as lines:
        headers = [line.rstrip("\n").split("\t")[1] for line in lines if line.strip()]
    fetched = sum(range_bytes(header, archive_size) for header in headers)
    entry = re.search(r"entry_bytes (\d+)", out)
    subprocess.run(verify_command, check=True, stdout=subprocess.DEVNULL)
    print(f"one-file repair of {relative} ({os.path.getsize(victim)} bytes): {len(headers)} requests fetched"
          f" {fetched} bytes of the {archive_size}-byte archive ({100.0 * fetched / archive_size:.3f} %),"
          f" the entry's part {entry.group(1) if entry else '?'} bytes; {seconds:.3f} s; file intact again")


def timed(command, shell=False):
    """Wall seconds, CPU seconds (user + system of the children) and output of one run."""
    cpu_before = os.times()
    start = time.monotonic()
    result = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, shell=shell)
    wall = time.monotonic() - start
    cpu_after = os.times()
    cpu = (cpu_after.children_user + cpu_after.children_system
           - cpu_before.children_user - cpu_before.children_system)
    return wall, cpu, result.stdout


def spread(values):
    return f"{statistics.median(values):7.3f} s [{min(values):.3f}-{max(values):.3f}]"


def ratio(ours, reference):
    per_run = [o / r for o, r in zip(ours, reference)]
    return statistics.median(ours) / statistics.median(reference), min(per_run), max(per_run)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build/default"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--cache-dir", default=os.path.join(
        os.environ.get("XDG_CACHE_HOME") or os.path.expanduser("~/.cache"), "orvane-vendor-sim"))
    parser.add_argument("--work-dir", default=os.path.join(ROOT, "build/bench-cache/verify"))
    args = parser.parse_args()

    archive = large_archive(os.path.abspath(args.build), os.path.abspath(args.cache_dir))
    install = os.path.abspath(args.work_dir)
    product = os.path.join(install, FILE_NAME.replace(".zip", ""))
    if not os.path.isdir(product):
        os.makedirs(install, exist_ok=True)
        subprocess.run(["bsdtar", "-xf", archive, "-C", install], check=True)
    files = sum(len(names) for _, _, names in os.walk(product))

    ours = [os.path.join(os.path.abspath(args.build), "bench/verify/bench_verify"), archive, install, FILE_NAME]
    commands = [
        ("ours", ours, False),
        ("7z t", ["7z", "t", "-bd", "-bso0", "-bsp0", archive], False),
        ("cksum", f"find '{product}' -type f -print0 | xargs -0 cksum > /dev/null", True),
    ]
    for _, command, shell in commands:
        timed(command, shell)

    times = {name: [] for name, _, _ in commands}
    cpus = {name: [] for name, _, _ in commands}
    inner = []
    for round_index in range(args.rounds):
        shift = round_index % len(commands)
        for name, command, shell in commands[shift:] + commands[:shift]:
            seconds, cpu, out = timed(command, shell)
            times[name].append(seconds)
            cpus[name].append(cpu)
            found = re.search(r"verify_files ([0-9.]+)", out)
            if found:
                inner.append(float(found.group(1)))

    print(f"verify of BIG-LIBRARY ({files} files), {args.rounds} interleaved rounds, page cache warm;"
          f" load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    for name, _, _ in commands:
        print(f"  {name:12} wall {spread(times[name])}  cpu {spread(cpus[name])}")
    print(f"  {'verify_files':12} wall {spread(inner)}")
    faster = min(("7z t", "cksum"), key=lambda name: statistics.median(times[name]))
    whole, low, high = ratio(times["ours"], times[faster])
    alone, alone_low, alone_high = ratio(inner, times[faster])
    mark = "" if whole <= GOAL else "  (goal missed)"
    print(f"  ours / {faster} (the faster) {whole:.2f} [{low:.2f}-{high:.2f}]"
          f"  verify_files / {faster} {alone:.2f} [{alone_low:.2f}-{alone_high:.2f}]  goal <= {GOAL:.2f}{mark}")
    repair_row(os.path.abspath(args.build), os.path.abspath(args.cache_dir), archive, install, product, ours)


if __name__ == "__main__":
    main()
