#!/usr/bin/env python3
"""Start-up benchmark: the app against a bare WebKitGTK window, side by side.

Interleaves runs of both programs on a private Xvfb display, each with a fresh
HOME (cold web engine caches) and the app in a fresh folder (first start, so
it also creates config.json), and reports medians and the app/bare ratios of
  - time from process start to the first frame showing the page's background
    (the app's splash colour; the bare window shows a static page in it),
  - memory of the whole process tree (UI, web and network processes) once idle.

    bench/startup/run.py [--build build/default] [--runs 7] [--idle 5]
"""
import argparse
import json
import os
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


def probe(build, display, title, command, idle):
    home = tempfile.mkdtemp(prefix="orvane-bench-home-")
    try:
        env = dict(os.environ, DISPLAY=display, HOME=home, XDG_CACHE_HOME=f"{home}/.cache",
                   XDG_DATA_HOME=f"{home}/.local/share", XDG_CONFIG_HOME=f"{home}/.config",
                   DBUS_SESSION_BUS_ADDRESS="disabled:", GSETTINGS_BACKEND="memory",
                   WEBKIT_DISABLE_DMABUF_RENDERER="1", NO_AT_BRIDGE="1")
        probe_binary = os.path.join(build, "bench/startup/bench_startup_probe")
        result = subprocess.run([probe_binary, title, SPLASH_RGB, str(idle), "--", *command],
                                env=env, capture_output=True, text=True, timeout=120, check=True)
        return json.loads(result.stdout.strip().splitlines()[-1])
    finally:
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default="build/default")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--idle", type=float, default=5.0, help="seconds of idling before memory is read")
    args = parser.parse_args()

    app = os.path.join(args.build, "storeinstaller")
    bare = os.path.join(args.build, "bench/startup/bench_bare_webkit_window")
    for binary in (app, bare, os.path.join(args.build, "bench/startup/bench_startup_probe")):
        if not os.access(binary, os.X_OK):
            sys.exit(f"{binary} is not built; build the default preset first")

    server, display = start_xvfb()
    results = {"app": [], "bare": []}
    try:
        for run in range(args.runs):
            app_folder = tempfile.mkdtemp(prefix="orvane-bench-app-")
            try:
                shutil.copy2(app, app_folder)
                # Alternate which program goes first so drift in machine load
                # does not favour either.
                order = [("app", "Orvane Store", [os.path.join(app_folder, "storeinstaller")]),
                         ("bare", "Bare WebKitGTK", [bare])]
                if run % 2:
                    order.reverse()
                for name, title, command in order:
                    results[name].append(probe(args.build, display, title, command, args.idle))
            finally:
                shutil.rmtree(app_folder, ignore_errors=True)
            print(f"run {run + 1}/{args.runs}: app {results['app'][-1]}  bare {results['bare'][-1]}", flush=True)
    finally:
        server.terminate()
        server.wait()

    print(f"\nmedians over {args.runs} interleaved runs (idle {args.idle:g} s before memory is read)")
    print(f"{'metric':<28}{'app':>12}{'bare WebKitGTK':>16}{'ratio':>8}   goal")
    for key, label, scale, unit in (("paint_ms", "start to first paint", 1, "ms"),
                                    ("window_ms", "start to window mapped", 1, "ms"),
                                    ("rss_kb", "idle RSS, process tree", 1024, "MB"),
                                    ("pss_kb", "idle PSS, process tree", 1024, "MB")):
        mine = statistics.median(r[key] for r in results["app"]) / scale
        theirs = statistics.median(r[key] for r in results["bare"]) / scale
        goal = "<= 1.2" if key in ("paint_ms", "rss_kb") else ""
        print(f"{label:<28}{mine:>9.0f} {unit}{theirs:>13.0f} {unit}{mine / theirs:>8.2f}   {goal}")
    # Where the memory sits: the UI process is the shell's own; the web
    # process holds the page (scripts, fonts, the animation runtime).
    for process, label in (("ui", "  UI process"), ("WebKitWebProces", "  web process"),
                           ("WebKitNetworkPr", "  network process")):
        mine = statistics.median(r["rss_kb_by_process"].get(process, 0) for r in results["app"]) / 1024
        theirs = statistics.median(r["rss_kb_by_process"].get(process, 0) for r in results["bare"]) / 1024
        if theirs:
            print(f"{label + ' RSS':<28}{mine:>9.0f} MB{theirs:>13.0f} MB{mine / theirs:>8.2f}")


if __name__ == "__main__":
    main()
