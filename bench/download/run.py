#!/usr/bin/env python3
"""Download benchmark on the vendor simulator's large archives (BIG-LIBRARY,
over 1 GiB, and HUGE-LIBRARY, 4 GiB; stored entries), interleaved runs in a
rotating order.

Download step: the job's download into its partial file (bench_download, which
writes `.bench.zip.part` in a folder under --work-dir) against `curl -o` into a
file in the same folder, so both write to the same file system, and against
`curl -o /dev/null`, the floor (it keeps nothing). Both files are removed
between runs, outside the times taken. Goal: <= 1.05 x curl -o.

Whole install: one whole download_product job (look-up, download into the
partial file, extraction, finishing; bench_install) against
`curl -o FILE && bsdtar -xf FILE` with FILE in the same work folder, into a
fresh folder. Goal: <= 0.50.

Memory: the peak anonymous memory (RssAnon) over the same process idle, of the
whole install of the 1 GiB product (the largest of the install runs above) and
of the 4 GiB product (one install), side by side. Goal: flat, <= 64 MiB for
both.

Two drops: the download step on a connection that breaks off at the first and
at the second third of the body, resumed twice with Range and If-Range,
against the same download without drops, both served by one small server of
this script from the simulator's archive. The ratio includes the job's pauses
before each new attempt (1 s, then 2 s).

Times are medians of the runs with their min-max; ratios are the ratio of the
medians, then the min-max of the per-run ratios.

usage: python3 bench/download/run.py [--build build/default] [--runs 5]
           [--cache-dir DIR] [--work-dir DIR] [--skip-download] [--skip-install]
           [--skip-huge] [--skip-drops]
The simulator generates the archives into --cache-dir on first use (the 4 GiB
one only unless --skip-huge or --skip-install). --work-dir (default
build/bench-cache/download, on the file system it names) receives the
downloaded files and the installed folders, and is removed at the end.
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
MIB = 2**20


def start_simulator(build, cache_dir, huge):
    command = [os.path.join(build, "tools/vendor-sim/vendor-sim"), "--port", "0", "--cache-dir", cache_dir,
               "--prepare-large"]
    if huge:
        command.append("--prepare-huge")
    sim = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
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
    folder = os.path.join(os.path.abspath(args.work_dir), "download")
    fresh(folder)
    curl_file = os.path.join(folder, "curl.zip")
    our_file = os.path.join(folder, PARTIAL_NAME)
    ours = [os.path.join(args.build, "bench/download/bench_download"), url, folder]
    floor = ["curl", "-s", "-o", "/dev/null", url]
    fair = ["curl", "-s", "-o", curl_file, url]
    commands = [("ours", ours, False), ("fair", fair, False), ("floor", floor, False)]

    def before(_):
        # The previous files' blocks are freed and their dirty pages written
        # before the next run starts, so no run pays for another's.
        remove_files(curl_file, our_file)
        os.sync()

    # One untimed pass each: the archive enters the page cache, the programs are loaded.
    for _, command, _ in commands:
        before(None)
        timed(command)
    times, outputs = run_rounds(commands, args.runs, before)
    before(None)
    where = file_system(folder)
    shutil.rmtree(folder, ignore_errors=True)
    reports = [json.loads(out) for out in outputs["ours"]]
    size = reports[0]["bytes"]
    anon = max(report["anon_over_idle_bytes"] for report in reports)

    print(f"Download step: {size} bytes ({size / 2**30:.2f} GiB), {args.runs} interleaved runs each, "
          f"files on {where}")
    print(f"  curl -o /dev/null        {spread(times['floor'])}  ({size / statistics.median(times['floor']) / MIB:.0f} MiB/s)")
    print(f"  curl -o FILE             {spread(times['fair'])}  ({size / statistics.median(times['fair']) / MIB:.0f} MiB/s)")
    print(f"  download step (ours)     {spread(times['ours'])}  ({size / statistics.median(times['ours']) / MIB:.0f} MiB/s)")
    print(f"  ours / curl -o FILE      {ratio(times['ours'], times['fair'])}  (goal <= 1.05)")
    print(f"  ours / curl -o /dev/null {ratio(times['ours'], times['floor'])}  (the floor)")
    print(f"  anonymous memory         {anon / MIB:.1f} MiB over idle at the peak")
    print(f"  progress events          {reports[0]['events']}")
    sys.stdout.flush()


# The partial file bench_download leaves in its folder.
PARTIAL_NAME = ".bench.zip.part"


def remove_files(*paths):
    for path in paths:
        if os.path.exists(path):
            os.remove(path)


def file_system(path):
    found = subprocess.run(["df", "--output=source,fstype", path], check=True, stdout=subprocess.PIPE, text=True)
    return " ".join(found.stdout.splitlines()[-1].split())


def install_command(args, port, code, install, app):
    service = f"http://127.0.0.1:{port}/api/download"
    return [os.path.join(args.build, "bench/download/bench_install"), service, code, install, app]


def prepare_install(install, app, leftovers=()):
    for leftover in leftovers:
        if os.path.exists(leftover):
            os.remove(leftover)
    shutil.rmtree(app, ignore_errors=True)
    os.makedirs(app)
    fresh(install)


def bench_install(args, port, url):
    """Times the 1 GiB install against curl and bsdtar; returns the job's peak anonymous memory over idle."""
    work = os.path.abspath(args.work_dir)
    install = os.path.join(work, "install")
    app = os.path.join(work, "app")
    archive = os.path.join(work, "curl.zip")
    ours = install_command(args, port, "BIG-LIBRARY", install, app)
    reference = f"curl -s -o {archive} {url} && bsdtar -xf {archive} -C {install}"
    commands = [("ours", ours, False), ("reference", reference, True)]

    def before(_):
        prepare_install(install, app, [archive])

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
    where = file_system(work)
    shutil.rmtree(work, ignore_errors=True)
    reports = [json.loads(out) for out in outputs["ours"]]

    print(f"Whole install of BIG-LIBRARY, {args.runs} interleaved runs each, files on {where}")
    print(f"  curl -o FILE && bsdtar -xf FILE  {spread(times['reference'])}")
    print(f"  download_product job (ours)      {spread(times['ours'])}")
    print(f"  ours / reference                 {ratio(times['ours'], times['reference'])}  (goal <= 0.50)")
    print(f"  peak RSS of the job              {max(r['peak_rss_bytes'] for r in reports) / MIB:.0f} MiB")
    sys.stdout.flush()
    return max(report["anon_over_idle_bytes"] for report in reports)


def bench_memory(args, port, big_anon):
    """Prints the 1 GiB install's anonymous memory beside one 4 GiB install's."""
    work = os.path.abspath(args.work_dir)
    install = os.path.join(work, "install")
    app = os.path.join(work, "app")
    prepare_install(install, app)
    seconds, out = timed(install_command(args, port, "HUGE-LIBRARY", install, app))
    shutil.rmtree(work, ignore_errors=True)
    huge = json.loads(out)

    print("Peak anonymous memory (RssAnon) of the whole install over the same process idle")
    print(f"  BIG-LIBRARY  (1 GiB)  {big_anon / MIB:6.1f} MiB  (the largest of the install runs above)")
    print(f"  HUGE-LIBRARY (4 GiB)  {huge['anon_over_idle_bytes'] / MIB:6.1f} MiB  (one install, {seconds:.1f} s)")
    print("  goal: flat, <= 64 MiB for both")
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
        folder = os.path.join(os.path.abspath(args.work_dir), "drops")
        fresh(folder)
        commands = [("whole", [program, f"{base}/whole", folder], False),
                    ("drops", [program, f"{base}/two-drops", folder], False)]
        def before(_):
            remove_files(os.path.join(folder, PARTIAL_NAME))
            os.sync()

        for _, command, _ in commands:
            before(None)
            timed(command)
        times, outputs = run_rounds(commands, args.runs, before)
    finally:
        server.shutdown()
        server.server_close()
        shutil.rmtree(os.path.join(os.path.abspath(args.work_dir), "drops"), ignore_errors=True)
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
    parser.add_argument("--skip-install", action="store_true", help="leave out the whole install and its memory")
    parser.add_argument("--skip-huge", action="store_true", help="leave out the 4 GiB install's memory")
    parser.add_argument("--skip-drops", action="store_true", help="leave out the download with two drops")
    args = parser.parse_args()

    huge = not args.skip_install and not args.skip_huge
    sim, port = start_simulator(args.build, args.cache_dir, huge)
    try:
        url = f"http://127.0.0.1:{port}/archives/Big_Library.zip"
        parts = []
        if not args.skip_download:
            parts.append(lambda: bench_download(args, url))
        if not args.skip_install:
            def install_and_memory():
                big_anon = bench_install(args, port, url)
                if huge:
                    print()
                    bench_memory(args, port, big_anon)
            parts.append(install_and_memory)
        if not args.skip_drops:
            parts.append(lambda: bench_drops(args))
        for index, part in enumerate(parts):
            if index:
                print()
            part()
    finally:
        sim.terminate()
        sim.wait()
        shutil.rmtree(os.path.abspath(args.work_dir), ignore_errors=True)


if __name__ == "__main__":
    main()
