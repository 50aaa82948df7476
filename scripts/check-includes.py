#!/usr/bin/env python3
"""Checks the include graph of src/ against the layering of its folders.

Every #include "..." of a source file in src/ is resolved (beside the including file first, then from
src/) and mapped to the folder of the included file. An include across folders must be one that LAYERS
allows. Further:
  - no folder includes src/app (the main window puts everything together; nothing depends on it);
  - other folders reach the ZIP engine only through its contract header (INTERFACES);
  - only src/zip/engine includes libzip's headers;
  - the folders form no circle;
  - every folder with sources is in LAYERS, so a new folder is placed in the layering on purpose.
KNOWN_VIOLATIONS lists includes that break these rules and are allowed for now; it is empty. An entry
that no longer matches a violation in the tree is reported as stale, so the list can only shrink.

Usage: check-includes.py [SRC_DIR]   (default: the src/ folder beside this script's folder)
       check-includes.py --table     prints the layering as a Markdown table
Exit status 0 when the tree follows the rules, 1 otherwise. Python 3 standard library only.
"""

import os
import re
import sys

# Folder (below src/) -> (the folders it may include, why). Arrows run from the top of the list down.
LAYERS = {
    "app": (
        {"archive", "browser", "host", "rar", "rar/unrar", "settings", "widgets", "zip", "zip/ops",
         "zip/engine", "platform"},
        "start-up and the main window: it implements the commands' host, owns layout, menus and wiring, "
        "and its handlers forward to the commands; nothing includes app",
    ),
    "browser": (
        {"archive", "host", "zip/ops", "zip/engine", "widgets", "platform"},
        "the browser view and its commands, which extract and test through the archive commands' dialogs",
    ),
    "zip/ops": (
        {"zip", "archive", "host", "zip/engine", "settings", "widgets", "platform"},
        "the archive commands and their dialogs drive the engine on the archive view's selection, and "
        "write the formats made whole through the archive writer",
    ),
    "zip": (
        {"archive", "host", "zip/engine", "widgets", "platform"},
        "the archive view: its model, row texts and listing commands",
    ),
    "archive": (
        {"zip/engine", "rar", "rar/unrar", "platform"},
        "the archive back-end seam: the format by content, one interface over the ZIP engine and the RAR "
        "adapter",
    ),
    "rar": (
        {"host", "rar/unrar", "platform"},
        "the RAR adapter (the runtime library through its published header) and the RAR workflow",
    ),
    "host": (
        {"settings", "zip/engine", "platform"},
        "what a command may ask of the main window: panels, guards, engines, views, settings",
    ),
    "settings": (
        {"zip/engine", "platform"},
        "the Configure dialog and settings file, copied into an engine's properties",
    ),
    "widgets": (set(), "small widgets of our own and the window's pictures, on Qt alone"),
    "zip/engine": ({"platform"}, "the ZIP engine: no widget, the only user of libzip"),
    "rar/unrar": ({"platform"}, "libunrar.so: plain C++ on libarchive, with the platform's link check"),
    "sfx": (set(), "the self-extractor modules: programs of their own, on the C library and zlib alone"),
    "platform": (
        set(),
        "the bottom: paths, drives, shell, prompts, files and the handlers' error guard, on Qt and the system",
    ),
}

# The top folder: no other folder includes it.
TOP = "app"

# Folder -> the headers other folders may include; the rest of the folder is its inside.
INTERFACES = {
    "zip/engine": {"zip/engine/zipengine.h", "zip/engine/otherformats.h"},
}

# Only this folder includes libzip.
LIBZIP_FOLDER = "zip/engine"
LIBZIP_HEADERS = {"zip.h", "zipconf.h"}

# Known violations, each to be removed (including file, included file below src/ or <system header>).
# Do not add to this list: fix the include instead.
KNOWN_VIOLATIONS = set()  # none: the tree follows the layering

SOURCE_SUFFIXES = (".h", ".hh", ".hpp", ".c", ".cc", ".cpp", ".cxx")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')


def folder_of(path):
    folder = os.path.dirname(path)
    return folder if folder else "."


def scan(src):
    """Yields (file, included, folder of included or None) for every include of every source file; paths
    are relative to src with "/" separators; a system header is given as <name>."""
    for dirpath, dirnames, filenames in os.walk(src):
        dirnames.sort()
        for name in sorted(filenames):
            if not name.endswith(SOURCE_SUFFIXES):
                continue
            full = os.path.join(dirpath, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            with open(full, encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, target = m.groups()
                    resolved = None
                    if kind == '"':
                        for base in (os.path.dirname(full), src):
                            candidate = os.path.normpath(os.path.join(base, target))
                            if os.path.isfile(candidate):
                                inside = os.path.relpath(candidate, src).replace(os.sep, "/")
                                if not inside.startswith("../"):
                                    resolved = inside
                                break
                    if resolved:
                        yield rel, resolved, folder_of(resolved)
                    else:
                        yield rel, "<" + target + ">", None


def find_circle(edges):
    """One circle of the directed graph {node: set of nodes} as a list of nodes, or None."""
    state = {}
    path = []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == "open":
                return path[path.index(nxt):] + [nxt]
            if nxt not in state:
                found = visit(nxt)
                if found:
                    return found
        path.pop()
        state[node] = "done"
        return None

    for node in sorted(edges):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def check_table(layers, top):
    problems = []
    for folder, (allowed, _) in sorted(layers.items()):
        for target in sorted(allowed):
            if target not in layers:
                problems.append(f"table: {folder} may include {target}, which is not in the table")
            if target == top:
                problems.append(f"table: {folder} may include {top}, which nothing may include")
    circle = find_circle({f: set(a) for f, (a, _) in layers.items()})
    if circle:
        problems.append("table: the layering itself has a circle: " + " -> ".join(circle))
    return problems


def check(src, layers=None, known=None, top=TOP, interfaces=None, libzip_folder=LIBZIP_FOLDER):
    """The list of problems of the tree at src (empty when it follows the rules)."""
    layers = LAYERS if layers is None else layers
    known = KNOWN_VIOLATIONS if known is None else known
    interfaces = INTERFACES if interfaces is None else interfaces

    problems = check_table(layers, top)
    used = set()
    graph = {}
    unknown = set()
    for rel, included, target in scan(src):
        folder = folder_of(rel)
        if folder not in layers:
            unknown.add(folder)
            continue
        if target is None:
            if included.strip("<>") in LIBZIP_HEADERS and folder != libzip_folder:
                reason = f"libzip is used only in src/{libzip_folder}"
            else:
                continue  # a header of the system or a library
        elif target == folder:
            continue
        elif target == top:
            reason = f"nothing includes src/{top}"
        elif target not in layers:
            reason = f"src/{target} is not in the layering table"
        elif target not in layers[folder][0]:
            reason = f"src/{folder} may not include src/{target}"
        elif target in interfaces and included not in interfaces[target]:
            allowed = ", ".join(sorted(interfaces[target]))
            reason = f"src/{target} is reached only through {allowed}"
        else:
            graph.setdefault(folder, set()).add(target)
            continue
        if (rel, included) in known:
            used.add((rel, included))
            continue
        problems.append(f"{rel}: includes {included}: {reason}")

    for folder in sorted(unknown):
        problems.append(f"src/{folder} has sources but is not in the layering table")
    circle = find_circle(graph)
    if circle:
        problems.append("the folders include each other in a circle: " + " -> ".join(circle))
    for rel, included in sorted(set(known) - used):
        problems.append(
            f"stale known violation ({rel}, {included}): it is gone from the tree; remove it from the list")
    return problems


def table_markdown(layers=LAYERS):
    lines = ["| folder | may include | why |", "|---|---|---|"]
    for folder, (allowed, why) in layers.items():
        may = ", ".join(sorted(allowed)) if allowed else "(none)"
        lines.append(f"| {folder} | {may} | {why} |")
    return "\n".join(lines)


def main(argv):
    if argv[1:] == ["--table"]:
        print(table_markdown())
        return 0
    if len(argv) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    src = argv[1] if len(argv) == 2 else os.path.join(here, "..", "src")
    if not os.path.isdir(src):
        print(f"check-includes: {src} is not a folder", file=sys.stderr)
        return 2
    problems = check(src)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-includes: {len(problems)} problem(s) in the include graph", file=sys.stderr)
        return 1
    print(f"check-includes: the include graph follows the layering ({len(KNOWN_VIOLATIONS)} known "
          f"violations left)")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
