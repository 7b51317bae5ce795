"""Reference for the library benchmark: the same two steps with Python's json
module (C-accelerated) on a library of the same shape. One line per size:
products, then median wall and thread CPU milliseconds of get_library and of
one change."""
import json
import os
import statistics
import sys
import tempfile
import time


def make_library(products):
    library = {}
    for i in range(products):
        key = "product-%05d" % i
        library[key] = {
            "install_path": "/home/user/Audio/Kits/" + key,
            "product_name": "Analog Drum Kit " + key,
            "product_key": key,
            "image_path": "/opt/orvane/tmp/" + key + ".jpg",
            "tag": "plugin" if i % 2 else "sdk",
            "size": "512.25 MB",
            "specs": "24-bit / 48 kHz WAV, 320 one-shots, 40 loops",
            "description": "d" * 200,
            "release_date": "2024-03-15",
        }
    return library


def read(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)["product_library"]


def change_once(path, new_path):
    library = read(path)
    library["product-00000"]["install_path"] = new_path
    text = json.dumps({"product_library": library}, indent=2, ensure_ascii=False)
    folder = os.path.dirname(path)
    fd, temporary = tempfile.mkstemp(dir=folder)
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        f.write(text)
        f.flush()
        os.fsync(f.fileno())
    os.rename(temporary, path)
    return read(path)


def median_ms(runs, step):
    wall, cpu = [], []
    for _ in range(runs):
        start, start_cpu = time.perf_counter(), time.thread_time()
        step()
        cpu.append((time.thread_time() - start_cpu) * 1000)
        wall.append((time.perf_counter() - start) * 1000)
    return statistics.median(wall), statistics.median(cpu)


def main():
    sizes = [int(a) for a in sys.argv[1:]] or [100, 1000, 10000]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "config.json")
        for products in sizes:
            with open(path, "w", encoding="utf-8") as f:
                json.dump({"product_library": make_library(products)}, f, indent=2, ensure_ascii=False)
            memory = read(path)
            runs = 9 if products >= 10000 else 21
            get = median_ms(runs, lambda: json.dumps(memory, separators=(",", ":"), ensure_ascii=False))
            counter = iter(range(10**9))
            change = median_ms(runs, lambda: change_once(path, "/mnt/moved/%d" % next(counter)))
            print(products, *("%.3f" % t for t in get + change))


main()
