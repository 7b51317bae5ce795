#!/usr/bin/env python3
"""Start-up benchmark: the app against a bare WebKitGTK window, side by side.

Interleaves runs on a private Xvfb display, each with a fresh HOME (cold web
engine caches) and the app in a fresh folder (first start, so it also creates
config.json), and reports medians and the ratios to the bare window of
  - time from process start to the first frame showing the page's background
    (the app's splash colour; the bare window shows a static page in it),
  - memory of the whole process tree (UI, web and network processes) once idle,
  - CPU of the whole process tree while idle, from --cpu-from seconds after the
    first paint for --cpu-for seconds, in percent of one core, with a library
    of --products installed products (folders and covers on disk, so the
    page reads every cover and checks every folder every two seconds),
for the app and for the app serving a static page in place of the real one
(the shell's own cost without the page's scripts, fonts and animation);
and the CPU of the app while one slow download runs beside the same library
(download_cpu.mjs, the real app driven through the end-to-end runner,
--download-runs times): once the download runs, and apart from that its first
seconds, while the list scrolls to the new card and the engine fades the
list's overlay scroll bar in and out.

    bench/startup/run.py [--build build/default] [--runs 7] [--idle 5]
                         [--products 20] [--cpu-from 60] [--cpu-for 20]
                         [--download-runs 3]
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

SPLASH_RGB = "13,13,13"


def start_xvfb():
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
        pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    return server, f":{number}"


def write_library(app_folder, products):
    """config.json with `products` installed products, each with its folder
    and a small cover beside the app, as finished installations leave them."""
    library = {}
    os.makedirs(os.path.join(app_folder, "tmp"), exist_ok=True)
    for index in range(products):
        key = f"bench-{index:02d}"
        folder = os.path.join(app_folder, "products", key)
        os.makedirs(folder)
        cover = os.path.join(app_folder, "tmp", f"{key}.jpg")
        with open(cover, "wb") as out:
            out.write(bytes(range(256)) * 64)
        library[key] = {"install_path": folder, "product_name": f"Bench Product {index}", "product_key": key,
                        "image_path": cover, "tag": "sdk" if index % 2 else "plugin", "size": "1.00 MB",
                        "specs": "24-bit WAV", "description": "A product", "release_date": "2026-01-01"}
    with open(os.path.join(app_folder, "config.json"), "w") as out:
        json.dump({"product_library": library}, out)


def probe(build, display, title, command, idle, cpu):
    home = tempfile.mkdtemp(prefix="orvane-bench-home-")
    try:
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CACHE_HOME=f"{home}/.cache",
                   XDG_DATA_HOME=f"{home}/.local/share", XDG_CONFIG_HOME=f"{home}/.config",
                   DBUS_SESSION_BUS_ADDRESS="disabled:", GSETTINGS_BACKEND="memory",
                   WEBKIT_DISABLE_DMABUF_RENDERER="1", NO_AT_BRIDGE="1")
        probe_binary = os.path.join(build, "bench/startup/bench_startup_probe")
        result = subprocess.run([probe_binary, title, SPLASH_RGB, str(idle), *map(str, cpu), "--", *command],
                                env=env, capture_output=True, text=True, timeout=120 + sum(cpu), check=True)
        return json.loads(result.stdout.strip().splitlines()[-1])
    finally:
        shutil.rmtree(home, ignore_errors=True)


def sim_port(build):
    with open(os.path.join(build, "CMakeCache.txt")) as cache:
        found = re.search(r"^ORVANE_SIM_PORT:STRING=(\d+)$", cache.read(), re.M)
    return found.group(1) if found else "18917"


def download_cpu(build, runs, products):
    """Percent of one core of the web and the UI process during a download
    beside `products` installed products, one dict per run."""
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.dirname(os.path.dirname(here))
    artifacts = tempfile.mkdtemp(prefix="orvane-bench-download-art-")
    library = tempfile.mkdtemp(prefix="orvane-bench-download-library-")
    results = []
    try:
        write_library(library, products)
        env = dict(os.environ, ORVANE_BENCH_LIBRARY=os.path.join(library, "config.json"))
        for _ in range(runs):
            finished = subprocess.run(
                [os.path.join(root, "tests/e2e/run.sh"), os.path.join(build, "storeinstaller"),
                 os.path.join(build, "tools/vendor-sim/vendor-sim"), sim_port(build), artifacts,
                 os.path.join(here, "download_cpu.mjs")],
                env=env, capture_output=True, text=True, timeout=600)
            line = next((l for l in finished.stdout.splitlines() if l.startswith("DOWNLOAD_CPU ")), None)
            if finished.returncode != 0 or line is None:
                sys.exit(f"the download CPU run failed:\n{finished.stdout[-3000:]}\n{finished.stderr[-3000:]}")
            results.append(json.loads(line.split(" ", 1)[1]))
            print(f"download run {len(results)}/{runs}: {results[-1]}", flush=True)
    finally:
        shutil.rmtree(artifacts, ignore_errors=True)
        shutil.rmtree(library, ignore_errors=True)
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/default")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=5.0, help="seconds of idling before memory is read")
    parser.add_argument("--products", type=int, default=20, help="installed products in the app's library")
    parser.add_argument("--cpu-from", type=float, default=60.0, help="seconds after the first paint CPU is measured from")
    parser.add_argument("--cpu-for", type=float, default=20.0, help="seconds over which idle CPU is measured")
    parser.add_argument("--download-runs", type=int, default=3, help="runs of the CPU during a download")
    args = parser.parse_args()
    cpu = (max(args.cpu_from, args.idle), args.cpu_for)

    app = os.path.join(args.build, "storeinstaller")
    static_app = os.path.join(args.build, "bench/startup/bench_app_static_page")
    bare = os.path.join(args.build, "bench/startup/bench_bare_webkit_window")
    for binary in (app, static_app, bare, os.path.join(args.build, "bench/startup/bench_startup_probe")):
        if not os.access(binary, os.X_OK):
            sys.exit(f"{binary} is not built; build the default preset first")

    server, display = start_xvfb()
    results = {"app": [], "static": [], "bare": []}
    try:
        for run in range(args.runs):
            app_folder = tempfile.mkdtemp(prefix="orvane-bench-app-")
            try:
                shutil.copy2(app, app_folder)
                shutil.copy2(static_app, app_folder)
                write_library(app_folder, args.products)
                # Rotate which program goes first so drift in machine load
                # does not favour any.
                order = [("app", "Orvane Store", [os.path.join(app_folder, "storeinstaller")]),
                         ("static", "Orvane Store", [os.path.join(app_folder, "bench_app_static_page")]),
                         ("bare", "Bare WebKitGTK", [bare])]
                order = order[run % 3:] + order[:run % 3]
                for name, title, command in order:
                    results[name].append(probe(args.build, display, title, command, args.idle, cpu))
            finally:
                shutil.rmtree(app_folder, ignore_errors=True)
            print(f"run {run + 1}/{args.runs}: " + "  ".join(f"{name} {results[name][-1]}" for name in results),
                  flush=True)
    finally:
        server.terminate()
        server.wait()
    downloads = (download_cpu(os.path.abspath(args.build), args.download_runs, args.products)
                 if args.download_runs else [])

    print(f"\nmedians (min-max) over {args.runs} interleaved runs, idle {args.idle:g} s before memory is read, "
          f"CPU from {cpu[0]:g} s for {cpu[1]:g} s with {args.products} products; "
          "ratios are the app's median to the bare WebKitGTK window's")
    print(f"{'metric':<26}{'app':>20}{'app, static page':>20}{'bare WebKitGTK':>20}{'ratio app':>11}"
          f"{'ratio static':>14}{'goal':>9}")

    def spread(name, pick, scale):
        values = [pick(r) / scale for r in results[name]]
        return statistics.median(values), min(values), max(values)

    def cell(value, low, high, unit):
        return f"{value:.0f} ({low:.0f}-{high:.0f}) {unit}"

    rows = [("start to first paint", "ms", 1, lambda r: r["paint_ms"], 1.2),
            ("start to window mapped", "ms", 1, lambda r: r["window_ms"], None),
            ("idle RSS, process tree", "MB", 1024, lambda r: r["rss_kb"], 1.15),
            ("idle PSS, process tree", "MB", 1024, lambda r: r["pss_kb"], 1.25)]
    # Where the memory sits: the UI process is the shell's own; the web
    # process holds the page (scripts, fonts, the animation runtime).
    for kind in ("RSS", "PSS"):
        for process, label in (("ui", "UI process"), ("WebKitWebProces", "web process"),
                               ("WebKitNetworkPr", "network process")):
            rows.append((f"  {label} {kind}", "MB", 1024,
                         lambda r, p=process, k=kind.lower(): r[f"{k}_kb_by_process"].get(p, 0), None))
    for label, unit, scale, pick, goal in rows:
        app, static, bare = (spread(name, pick, scale) for name in ("app", "static", "bare"))
        if not bare[0]:
            continue
        print(f"{label:<26}{cell(*app, unit):>20}{cell(*static, unit):>20}{cell(*bare, unit):>20}"
              f"{app[0] / bare[0]:>11.2f}{static[0] / bare[0]:>14.2f}{'<= ' + format(goal, 'g') if goal else '':>9}")

    # Idle CPU has an absolute goal (percent of one core), not a ratio.
    def percent(value, low, high):
        return f"{value:.2f} ({low:.2f}-{high:.2f}) %"

    cpu_rows = [("idle CPU, process tree", lambda r: r["cpu_percent"], "< 0.5 %")]
    for process, label in (("ui", "UI process"), ("WebKitWebProces", "web process"),
                           ("WebKitNetworkPr", "network process")):
        cpu_rows.append((f"  {label} CPU", lambda r, p=process: r["cpu_percent_by_process"].get(p, 0), ""))
    for label, pick, goal in cpu_rows:
        app, static, bare = (spread(name, pick, 1) for name in ("app", "static", "bare"))
        print(f"{label:<26}{percent(*app):>20}{percent(*static):>20}{percent(*bare):>20}{'':>11}{'':>14}{goal:>9}")

    # The page's own cost while a download moves its bar: the web process.
    if downloads:
        start = downloads[0]["start"]["seconds"]
        for label, pick, goal in (("download CPU, web process", lambda r: r["web"], "< 5 %"),
                                  ("  UI process CPU", lambda r: r["ui"], ""),
                                  (f"  its first {start:.0f} s, web", lambda r: r["start"]["web"], ""),
                                  (f"  its first {start:.0f} s, UI", lambda r: r["start"]["ui"], "")):
            values = [pick(run) for run in downloads]
            print(f"{label:<26}{percent(statistics.median(values), min(values), max(values)):>20}"
                  f"{'':>20}{'':>20}{'':>11}{'':>14}{goal:>9}")


if __name__ == "__main__":
    main()
