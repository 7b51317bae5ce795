#!/usr/bin/env python3
"""Checks the README's apt line of runtime packages against what an unpacked
portable build really loads, so the line cannot go stale.

    check-runtime-packages.py <unpacked folder> <README.md> [--opens SONAME ...]

`--opens` names a library the executable opens itself when it first needs it
(dlopen) rather than links; its name must appear in the executable, so the
two cannot drift apart. Such a library counts as linked, and what it loads
counts as loaded.

Every library the executable loads (`ldd`) is either shipped inside the
unpacked folder or owned (`dpkg -S`) by a package that the README line
installs: a package named on the line, or one the line's packages depend on,
directly or not (Depends and Pre-Depends as the dpkg database of this Debian
machine records them; of alternatives "a | b" only the first, the one apt
picks on a machine that has neither). The line is also minimal: each package
on it owns a library the executable links itself (an ELF NEEDED entry), and
none is already pulled in by the others. Together the two rules pin the line:
a new library makes the first fail, a package no longer needed the second.
"""

import argparse
import ctypes
import re
import subprocess
import sys
from pathlib import Path


def fail(message):
    print(f"runtime packages: {message}", file=sys.stderr)
    sys.exit(1)


def readme_packages(readme):
    """The packages of the `sudo apt-get install` line in the portable-archive section."""
    text = Path(readme).read_text(encoding="utf-8")
    section = re.search(r"^## Portable archive\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not section:
        fail(f"{readme} has no '## Portable archive' section")
    lines = re.findall(r"^sudo apt-get install (.+)$", section.group(1), re.M)
    if len(lines) != 1:
        fail(f"the portable-archive section of {readme} needs exactly one 'sudo apt-get install' line")
    return [word for word in lines[0].split() if not word.startswith("-")]


def loaded_libraries(executable):
    """{soname: resolved path} of everything the dynamic loader maps for `executable`
    (or for a shared library)."""
    output = subprocess.run(["ldd", executable], capture_output=True, text=True, check=True).stdout
    libraries = {}
    for line in output.splitlines():
        line = line.strip()
        if "not found" in line:
            fail(f"the loader does not find {line.split()[0]} on this machine")
        arrow = re.match(r"(\S+) => (\S+) \(0x[0-9a-f]+\)$", line)
        direct = re.match(r"(/\S+) \(0x[0-9a-f]+\)$", line)
        if arrow:
            libraries[arrow.group(1)] = arrow.group(2)
        elif direct:
            libraries[Path(direct.group(1)).name] = direct.group(1)
        # linux-vdso.so.1 is the kernel's, with no file behind it.
    return libraries


def needed(executable):
    output = subprocess.run(["readelf", "-d", executable], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", output)


def opened_library(executable, soname):
    """The file the loader opens for `soname`, once the executable is seen to name it.
    Asked of the loader itself (this interpreter's), so the search is dlopen's."""
    if soname.encode() + b"\0" not in Path(executable).read_bytes():
        fail(f"the executable does not name {soname}, which it is said to open")
    try:
        ctypes.CDLL(soname)
    except OSError as error:
        fail(f"the loader does not open {soname} on this machine: {error}")
    for mapping in Path("/proc/self/maps").read_text().splitlines():
        fields = mapping.split(maxsplit=5)
        if len(fields) == 6 and Path(fields[5]).name.startswith(soname):
            return fields[5]
    fail(f"{soname} opened, but no file of that name is mapped")


def owners(paths):
    """{path: owning package}, asked of dpkg in one call (each call reads the
    whole database). With merged /usr a file may be recorded under /lib or
    /usr/lib, and a symlink under its target's name."""
    candidates = {}
    for path in paths:
        names = []
        for name in (path, str(Path(path).resolve())):
            names += [name, name[len("/usr"):] if name.startswith("/usr/") else "/usr" + name]
        candidates[path] = names
    asked = sorted({name for names in candidates.values() for name in names})
    output = subprocess.run(["dpkg-query", "-S", *asked], capture_output=True, text=True).stdout
    recorded = {}
    for row in output.splitlines():
        packages, _, name = row.partition(": ")
        if name and not packages.startswith("diversion"):
            recorded[name] = packages.split(",")[0].split(":")[0].strip()
    found = {}
    for path, names in candidates.items():
        package = next((recorded[name] for name in names if name in recorded), None)
        if package is None:
            fail(f"no Debian package owns {path}")
        found[path] = package
    return found


def installed_relations():
    """{package: [first alternatives of Depends and Pre-Depends]} and {virtual: [providers]}."""
    output = subprocess.run(
        ["dpkg-query", "-W", "-f", "${Package}\t${Pre-Depends}, ${Depends}\t${Provides}\t${db:Status-Abbrev}\n"],
        capture_output=True, text=True, check=True).stdout
    depends, providers = {}, {}
    for row in output.splitlines():
        package, relations, provides, status = row.split("\t")
        if not status.startswith("ii"):
            continue
        names = []
        for relation in relations.split(","):
            first = relation.split("|")[0].strip()
            if first:
                names.append(re.split(r"[\s:(]", first)[0])
        depends[package] = names
        for provided in provides.split(","):
            name = re.split(r"[\s:(]", provided.strip())[0]
            if name:
                providers.setdefault(name, []).append(package)
    return depends, providers


def closure(packages, depends, providers):
    seen = set()
    pending = list(packages)
    while pending:
        package = pending.pop()
        if package in seen:
            continue
        seen.add(package)
        if package in depends:
            pending.extend(depends[package])
        else:
            pending.extend(providers.get(package, []))
    return seen


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("readme")
    parser.add_argument("--opens", action="append", default=[], metavar="SONAME")
    arguments = parser.parse_args()
    opened = arguments.opens
    folder = Path(arguments.folder).resolve()
    executable = str(folder / "storeinstaller")
    line = readme_packages(arguments.readme)
    libraries = loaded_libraries(executable)
    for soname in opened:
        path = opened_library(executable, soname)
        libraries[soname] = path
        libraries.update({name: found for name, found in loaded_libraries(path).items() if name not in libraries})
    system = {name: path for name, path in libraries.items() if not Path(path).resolve().is_relative_to(folder)}
    by_path = owners(system.values())
    owners_of = {name: by_path[path] for name, path in system.items()}
    depends, providers = installed_relations()

    unknown = [package for package in line if package not in depends]
    if unknown:
        fail(f"the README line names packages that are not installed here: {' '.join(unknown)}")

    pulled = closure(line, depends, providers)
    missing = sorted({f"{package} ({name})" for name, package in owners_of.items() if package not in pulled})
    if missing:
        fail("the README line does not install what the executable loads: " + ", ".join(missing))

    direct = {owners_of[name] for name in needed(executable) + opened if name in owners_of}
    for package in line:
        if package not in direct:
            fail(f"{package} on the README line owns no library the executable links")
        others = closure([other for other in line if other != package], depends, providers)
        if package in others:
            fail(f"{package} on the README line is already pulled in by the others")

    bundled = sorted(name for name in libraries if name not in system)
    print(f"runtime packages: the README line ({' '.join(line)}) covers all {len(system)} system libraries"
          + (f"; shipped in the archive: {' '.join(bundled)}" if bundled else ""))


if __name__ == "__main__":
    main()
