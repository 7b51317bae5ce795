#!/usr/bin/env python3
"""The download job's download step against `curl -s -o /dev/null`, side by
side on the vendor simulator's large archive (over 1 GB), interleaved runs.

Reports the median time ratio (goal <= 1.10) and the job's peak RSS over the
archive size (goal <= 1.1x plus a small constant).

usage: bench/download/run.py [--build build/default] [--runs 5] [--cache-dir DIR]
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def start_simulator(build, cache_dir):
    sim = subprocess.Popen(
        [os.path.join(build, "tools/vendor-sim/vendor-sim"), "--port", "0", "--cache-dir", cache_dir,
         "--prepare-large"],
        stdout=subprocess.PIPE, text=True)
    deadline = time.monotonic() + 600
    for line in sim.stdout:
        found = re.match(r"Listening on port (\d+)", line)
        if found:
            return sim, int(found.group(1))
        if time.monotonic() > deadline:
            break
    sim.kill()
    sys.exit("the simulator did not start")


def timed(command):
    start = time.monotonic()
    result = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True)
    return time.monotonic() - start, result.stdout


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build/default"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cache-dir", default=os.path.join(
        os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "orvane-vendor-sim"))
    args = parser.parse_args()

    sim, port = start_simulator(args.build, args.cache_dir)
    try:
        url = f"http://127.0.0.1:{port}/archives/Big_Library.zip"
        ours_cmd = [os.path.join(args.build, "bench/download/bench_download"), url]
        curl_cmd = ["curl", "-s", "-o", "/dev/null", url]
        # One untimed pass each: the archive enters the page cache, both
        # programs are loaded.
        timed(curl_cmd)
        timed(ours_cmd)

        curl_times, ours_times, rss, size, events = [], [], [], 0, 0
        for run in range(args.runs):
            pair = [("curl", curl_cmd), ("ours", ours_cmd)]
            if run % 2:
                pair.reverse()
            for name, command in pair:
                seconds, out = timed(command)
                if name == "curl":
                    curl_times.append(seconds)
                else:
                    ours_times.append(seconds)
                    report = json.loads(out)
                    rss.append(report["peak_rss_bytes"])
                    size = report["bytes"]
                    events = report["events"]
    finally:
        sim.terminate()
        sim.wait()

    curl_median = statistics.median(curl_times)
    ours_median = statistics.median(ours_times)
    peak = max(rss)
    print(f"archive: {size} bytes ({size / 2**30:.2f} GiB), {args.runs} interleaved runs each")
    print(f"curl -s -o /dev/null : median {curl_median:.3f} s  ({size / curl_median / 2**20:.0f} MiB/s)"
          f"  runs {', '.join(f'{t:.3f}' for t in curl_times)}")
    print(f"download step        : median {ours_median:.3f} s  ({size / ours_median / 2**20:.0f} MiB/s)"
          f"  runs {', '.join(f'{t:.3f}' for t in ours_times)}")
    print(f"time ratio ours/curl : {ours_median / curl_median:.3f}  (goal <= 1.10)")
    print(f"peak RSS             : {peak} bytes = {peak / size:.3f} x archive"
          f" (archive + {(peak - size) / 2**20:.1f} MiB; goal <= 1.1 x + small constant)")
    print(f"progress events      : {events}")


if __name__ == "__main__":
    main()
