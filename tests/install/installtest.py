#!/usr/bin/env python3
"""Checks of the installed program: `cmake --install BUILD --prefix TREE --strip`, then what lies in TREE.

  installtest.py --build BUILD --tree TREE GROUP

Groups (each a ctest of its own; `install` is the fixture the others need):
  install   installs the build into TREE (emptied first), stripped
  files     exactly the expected files, the programs executable, nothing unstripped, the PNG sizes
  validate  the desktop file and the AppStream metainfo pass their validators, and point at what is
            installed (the program of Exec, the icon, the metainfo's desktop file)
Exit status 0 when every check holds, 1 when one fails, 77 when a tool the group needs is missing.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys

APP_ID = "org.tarnwick.tarnwick"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
EXPECTED = sorted(
    [
        "bin/tarnwick",
        "lib/tarnwick/libunrar.so",
        "lib/tarnwick/tarnwick-window.so",
        "lib/tarnwick/sfx16.bin",
        "lib/tarnwick/sfx32.bin",
        f"share/applications/{APP_ID}.desktop",
        f"share/metainfo/{APP_ID}.metainfo.xml",
        "share/icons/hicolor/scalable/apps/tarnwick.svg",
    ]
    + [f"share/icons/hicolor/{n}x{n}/apps/tarnwick.png" for n in ICON_SIZES]
)
# The files that are machine code and must come out stripped.
ELF_FILES = ("bin/tarnwick", "lib/tarnwick/libunrar.so", "lib/tarnwick/tarnwick-window.so", "lib/tarnwick/sfx32.bin")
EXECUTABLE = ("bin/tarnwick", "lib/tarnwick/sfx32.bin", "lib/tarnwick/sfx16.bin")


class Checks:
    def __init__(self):
        self.failed = 0

    def check(self, ok, what, detail=None):
        print(("ok   " if ok else "FAIL ") + what)
        if not ok:
            self.failed += 1
            if detail:
                print("     " + str(detail).replace("\n", "\n     "))
        return ok


def skip(message):
    print("SKIP: " + message + " (scripts/setup installs it)")
    sys.exit(77)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


def installed_files(tree):
    found = []
    for root, dirs, files in os.walk(tree):
        for name in files + [d for d in dirs if os.path.islink(os.path.join(root, d))]:
            found.append(os.path.relpath(os.path.join(root, name), tree))
    return sorted(found)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def group_install(args, c):
    if os.path.exists(args.tree):
        shutil.rmtree(args.tree)
    env = dict(os.environ)
    env.pop("DESTDIR", None)  # into TREE itself
    r = run(["cmake", "--install", args.build, "--prefix", args.tree, "--strip"], env=env)
    c.check(r.returncode == 0, "cmake --install --strip succeeds", r.stdout)


def group_files(args, c):
    files = installed_files(args.tree)
    c.check(files == EXPECTED, "the installed files are exactly the expected ones",
            "missing: %s\nunexpected: %s" % (sorted(set(EXPECTED) - set(files)), sorted(set(files) - set(EXPECTED))))
    for rel in EXECUTABLE:
        path = os.path.join(args.tree, rel)
        c.check(os.path.isfile(path) and os.access(path, os.X_OK), rel + " is executable")
    if shutil.which("readelf"):
        for rel in ELF_FILES:
            path = os.path.join(args.tree, rel)
            if not os.path.isfile(path):
                c.check(False, rel + " is installed")
                continue
            sections = run(["readelf", "-S", "-W", path]).stdout
            # readelf prints "[ 1] .interp ..." or "[12] .text ...": take the word after the bracket.
            names = set()
            for line in sections.splitlines():
                if "]" in line and line.strip().startswith("["):
                    rest = line.split("]", 1)[1].split()
                    if rest:
                        names.add(rest[0])
            c.check(".text" in names, rel + " has sections to look at", sections)
            leftovers = sorted(n for n in names if n == ".symtab" or n.startswith(".debug"))
            c.check(not leftovers, rel + " is stripped (no .symtab, no debugging information)", leftovers)
            dynamic = run(["readelf", "-d", "-W", path]).stdout
            c.check("RPATH" not in dynamic and "RUNPATH" not in dynamic,
                    rel + " looks for no library in a folder of its own (no run path)", dynamic)
    else:
        print("skip: readelf is missing, the binaries are not looked into")
    for n in ICON_SIZES:
        rel = f"share/icons/hicolor/{n}x{n}/apps/tarnwick.png"
        path = os.path.join(args.tree, rel)
        c.check(os.path.isfile(path) and png_size(path) == (n, n), f"{rel} is a {n}x{n} PNG")
    svg = os.path.join(args.tree, "share/icons/hicolor/scalable/apps/tarnwick.svg")
    with open(svg, "rb") as f:
        c.check(b"<svg" in f.read(), "the scalable icon is an SVG picture")


def desktop_entries(path):
    entries = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                key, value = line.rstrip("\n").split("=", 1)
                entries[key] = value
    return entries


def group_validate(args, c):
    for tool in ("desktop-file-validate", "appstreamcli"):
        if not shutil.which(tool):
            skip(tool + " is not installed")
    desktop = os.path.join(args.tree, f"share/applications/{APP_ID}.desktop")
    metainfo = os.path.join(args.tree, f"share/metainfo/{APP_ID}.metainfo.xml")
    r = run(["desktop-file-validate", desktop])
    c.check(r.returncode == 0 and not r.stdout.strip(), "desktop-file-validate passes without a remark", r.stdout)
    r = run(["appstreamcli", "validate", "--no-net", "--pedantic", metainfo])
    c.check(r.returncode == 0, "appstreamcli validate --no-net --pedantic passes", r.stdout)
    r = run(["appstreamcli", "validate-tree", "--no-net", args.tree])
    c.check(r.returncode == 0, "appstreamcli validate-tree passes on the installed tree", r.stdout)

    entries = desktop_entries(desktop)
    exec_words = entries.get("Exec", "").split()
    c.check(exec_words[:1] == ["tarnwick"] and os.path.isfile(os.path.join(args.tree, "bin", "tarnwick")),
            "Exec starts the installed program", entries.get("Exec"))
    # The program takes one file: the first argument is the one it opens or extracts.
    c.check(exec_words[1:] == ["%f"], "Exec passes one file (%f)", entries.get("Exec"))
    icon = entries.get("Icon", "")
    c.check(icon == "tarnwick" and os.path.isfile(
        os.path.join(args.tree, "share/icons/hicolor/scalable/apps", icon + ".svg")),
        "Icon names the installed icon", icon)
    mime = set(filter(None, entries.get("MimeType", "").split(";")))
    # Debian 12's shared-mime-info names the two types so; the rest are their aliases.
    c.check({"application/zip", "application/vnd.rar"} <= mime, "ZIP and RAR MIME types are declared", mime)
    with open(metainfo, encoding="utf-8") as f:
        text = f.read()
    c.check(f'<launchable type="desktop-id">{APP_ID}.desktop</launchable>' in text,
            "the metainfo launches the installed desktop file")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--tree", required=True)
    parser.add_argument("group", choices=("install", "files", "validate"))
    args = parser.parse_args()
    c = Checks()
    {"install": group_install, "files": group_files, "validate": group_validate}[args.group](args, c)
    if c.failed:
        print(f"{c.failed} check(s) failed")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
