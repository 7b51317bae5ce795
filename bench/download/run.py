#!/usr/bin/env python3
"""Download benchmark on the vendor simulator's large archive (BIG-LIBRARY,
over 1 GB, stored entries), interleaved runs in a rotating order.

Download step: the job's download into memory (bench_download) against
`curl -o` into a file in /dev/shm, the fair reference (it keeps the bytes in
memory too), and against `curl -o /dev/null`, the floor (it keeps nothing).
Goal: <= 1.10 x the fair reference, with a peak RSS of the archive plus a
small constant.

Whole install: one whole download_product job (look-up, download, extraction,
finishing; bench_install) against `curl -o /dev/shm/... && bsdtar -xf ...`
into a fresh folder. Goal: <= 0.80.

Two drops: the download step on a connection that breaks off at the first and
at the second third of the body, resumed twice with Range and If-Range,
against the same download without drops, both served by one small server of
this script from the simulator's archive. The ratio includes the job's pauses
before each new attempt (1 s, then 2 s).

Times are medians of the runs with their min-max; ratios are the ratio of the
medians, then the min-max of the per-run ratios.

usage: python3 bench/download/run.py [--build build/default] [--runs 5]
           [--cache-dir DIR] [--work-dir DIR] [--skip-download] [--skip-install]
           [--skip-drops]
The simulator generates the archive into --cache-dir on first use. --work-dir
(default build/bench-cache/download) receives the installed folders.
"""
import argparse
import http.server
import json
import os
import re
import shutil
import socket
import statistics
import subprocess
import sys
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SHM_FILE = f"/dev/shm/orvane-bench-download-{os.getpid()}.zip"


def start_simulator(build, cache_dir):
    sim = subprocess.Popen(
        [os.path.join(build, "tools/vendor-sim/vendor-sim"), "--port", "0", "--cache-dir", cache_dir,
         "--prepare-large"],
        stdout=subprocess.PIPE, text=True)
    for line in sim.stdout:
        found = re.match(r"Listening on port (\d+)", line)
        if found:
            return sim, int(found.group(1))
    sim.kill()
    sys.exit("the simulator did not start")


def timed(command, shell=False):
    start = time.monotonic()
    result = subprocess.run(command, check=True, stdout=subprocess.PIPE, text=True, shell=shell)
    return time.monotonic() - start, result.stdout


def spread(values):
    return f"{statistics.median(values):7.3f} s [{min(values):.3f}-{max(values):.3f}]"


def ratio(ours, reference):
    per_run = [o / r for o, r in zip(ours, reference)]
    return f"{statistics.median(ours) / statistics.median(reference):.3f} [{min(per_run):.3f}-{max(per_run):.3f}]"


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    os.sync()  # the previous run's dirty pages must not be written back on the next run's time


def run_rounds(commands, runs, before=None):
    """Runs each (name, command, shell) once per round in a rotating order; wall times and outputs by name."""
    times = {name: [] for name, _, _ in commands}
    outputs = {name: [] for name, _, _ in commands}
    for run in range(runs):
        shift = run % len(commands)
        for name, command, shell in commands[shift:] + commands[:shift]:
            if before:
                before(name)
            seconds, out = timed(command, shell)
            times[name].append(seconds)
            outputs[name].append(out)
    return times, outputs


def bench_download(args, url):
    ours = [os.path.join(args.build, "bench/download/bench_download"), url]
    floor = ["curl", "-s", "-o", "/dev/null", url]
    fair = ["curl", "-s", "-o", SHM_FILE, url]
    commands = [("ours", ours, False), ("fair", fair, False), ("floor", floor, False)]
    # One untimed pass each: the archive enters the page cache, the programs are loaded.
    for _, command, _ in commands:
        timed(command)

    def before(_):
        if os.path.exists(SHM_FILE):
            os.remove(SHM_FILE)

    times, outputs = run_rounds(commands, args.runs, before)
    before(None)
    reports = [json.loads(out) for out in outputs["ours"]]
    size = reports[0]["bytes"]
    peak = max(report["peak_rss_bytes"] for report in reports)

    print(f"Download step: {size} bytes ({size / 2**30:.2f} GiB), {args.runs} interleaved runs each")
    print(f"  curl -o /dev/null        {spread(times['floor'])}  ({size / statistics.median(times['floor']) / 2**20:.0f} MiB/s)")
    print(f"  curl -o /dev/shm/...     {spread(times['fair'])}  ({size / statistics.median(times['fair']) / 2**20:.0f} MiB/s)")
    print(f"  download step (ours)     {spread(times['ours'])}  ({size / statistics.median(times['ours']) / 2**20:.0f} MiB/s)")
    print(f"  ours / curl -o /dev/shm  {ratio(times['ours'], times['fair'])}  (goal <= 1.10)")
    print(f"  ours / curl -o /dev/null {ratio(times['ours'], times['floor'])}  (the floor)")
    print(f"  peak RSS                 {peak} bytes = {peak / size:.3f} x archive"
          f" (archive + {(peak - size) / 2**20:.1f} MiB)")
    print(f"  progress events          {reports[0]['events']}")
    sys.stdout.flush()


def bench_install(args, port, url):
    work = os.path.abspath(args.work_dir)
    install = os.path.join(work, "install")
    app = os.path.join(work, "app")
    service = f"http://127.0.0.1:{port}/api/download"
    ours = [os.path.join(args.build, "bench/download/bench_install"), service, "BIG-LIBRARY", install, app]
    reference = f"curl -s -o {SHM_FILE} {url} && bsdtar -xf {SHM_FILE} -C {install}"
    commands = [("ours", ours, False), ("reference", reference, True)]

    def before(_):
        if os.path.exists(SHM_FILE):
            os.remove(SHM_FILE)
        shutil.rmtree(app, ignore_errors=True)
        os.makedirs(app)
        fresh(install)

    # One untimed pass each, and the same files from both.
    summaries = set()
    for _, command, shell in commands:
        before(None)
        timed(command, shell)
        summaries.add(tuple(sorted((os.path.relpath(os.path.join(root, name), install),
                                    os.path.getsize(os.path.join(root, name)))
                                   for root, _, names in os.walk(install) for name in names)))
    if len(summaries) != 1:
        sys.exit("the job and bsdtar installed different files")

    times, outputs = run_rounds(commands, args.runs, before)
    before(None)
    shutil.rmtree(work, ignore_errors=True)
    peak = max(json.loads(out)["peak_rss_bytes"] for out in outputs["ours"])

    print(f"Whole install of BIG-LIBRARY, {args.runs} interleaved runs each")
    print(f"  curl -o /dev/shm && bsdtar -xf  {spread(times['reference'])}")
    print(f"  download_product job (ours)     {spread(times['ours'])}")
    print(f"  ours / reference                {ratio(times['ours'], times['reference'])}  (goal <= 0.80)")
    print(f"  peak RSS of the job             {peak / 2**20:.0f} MiB")
    sys.stdout.flush()


class DroppingHandler(http.server.BaseHTTPRequestHandler):
    """Serves one file: /whole in one piece, /two-drops breaking off at the next
    third of the body whatever part is asked for; Range "bytes=N-" is honoured
    when If-Range (if sent) names the file's entity tag."""
    protocol_version = "HTTP/1.1"
    archive = None
    etag = '"bench-1"'

    def log_message(self, *_):
        pass

    def do_GET(self):
        size = os.path.getsize(self.archive)
        first = 0
        found = re.fullmatch(r"bytes=(\d+)-", self.headers.get("Range", ""))
        guard = self.headers.get("If-Range")
        if found and int(found.group(1)) < size and guard in (None, self.etag):
            first = int(found.group(1))
        end = size
        if self.path == "/two-drops":
            end = next((cut for cut in (size // 3, 2 * size // 3) if first < cut), size)
        elif self.path != "/whole":
            self.send_error(404)
            return
        self.send_response(206 if first else 200)
        if first:
            self.send_header("Content-Range", f"bytes {first}-{size - 1}/{size}")
        self.send_header("Content-Length", str(size - first))
        self.send_header("Accept-Ranges", "bytes")
        self.send_header("ETag", self.etag)
        self.end_headers()
        self.wfile.flush()
        with open(self.archive, "rb") as source:
            self.connection.sendfile(source, first, end - first)
        if end < size:
            # A body shorter than announced, then the connection is gone.
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)


def bench_drops(args):
    archive = os.path.join(args.cache_dir, "v1-Big_Library.zip")
    handler = type("Handler", (DroppingHandler,), {"archive": archive})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{server.server_address[1]}"
    try:
        program = os.path.join(args.build, "bench/download/bench_download")
        commands = [("whole", [program, f"{base}/whole"], False),
                    ("drops", [program, f"{base}/two-drops"], False)]
        for _, command, _ in commands:
            timed(command)
        times, outputs = run_rounds(commands, args.runs)
    finally:
        server.shutdown()
        server.server_close()
    sizes = {json.loads(out)["bytes"] for name in outputs for out in outputs[name]}
    if sizes != {os.path.getsize(archive)}:
        sys.exit(f"a download with drops came back with another size: {sorted(sizes)}")

    print(f"Download step with two drops, {args.runs} interleaved runs each")
    pauses = 1.0 + 2.0
    print(f"  uninterrupted             {spread(times['whole'])}")
    print(f"  two drops, resumed        {spread(times['drops'])}  ({pauses:.0f} s of it are the pauses before attempts)")
    print(f"  two drops / uninterrupted {ratio(times['drops'], times['whole'])}")
    print(f"  the same less the pauses  "
          f"{(statistics.median(times['drops']) - pauses) / statistics.median(times['whole']):.3f}")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=os.path.join(ROOT, "build/default"))
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--cache-dir", default=os.path.join(
        os.environ.get("XDG_CACHE_HOME", os.path.expanduser("~/.cache")), "orvane-vendor-sim"))
    parser.add_argument("--work-dir", default=os.path.join(ROOT, "build/bench-cache/download"))
    parser.add_argument("--skip-download", action="store_true", help="leave out the download step against curl")
    parser.add_argument("--skip-install", action="store_true", help="leave out the whole install")
    parser.add_argument("--skip-drops", action="store_true", help="leave out the download with two drops")
    args = parser.parse_args()

    sim, port = start_simulator(args.build, args.cache_dir)
    try:
        url = f"http://127.0.0.1:{port}/archives/Big_Library.zip"
        parts = []
        if not args.skip_download:
            parts.append(lambda: bench_download(args, url))
        if not args.skip_install:
            parts.append(lambda: bench_install(args, port, url))
        if not args.skip_drops:
            parts.append(lambda: bench_drops(args))
        for index, part in enumerate(parts):
            if index:
                print()
            part()
    finally:
        sim.terminate()
        sim.wait()
        if os.path.exists(SHM_FILE):
            os.remove(SHM_FILE)


if __name__ == "__main__":
    main()
