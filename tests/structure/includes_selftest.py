#!/usr/bin/env python3
"""The include checker on small made-up trees: each rule it keeps fails its tree, a clean tree passes.

Usage: includes_selftest.py CHECKER   (the path of scripts/check-includes.py)
"""

import importlib.util
import os
import sys
import tempfile

# A small layering in the shape of the real one.
LAYERS = {
    "app": ({"zip", "zip/engine", "platform"}, "top"),
    "zip": ({"zip/engine", "platform"}, "view"),
    "zip/engine": ({"platform"}, "engine"),
    "platform": (set(), "bottom"),
}
INTERFACES = {"zip/engine": {"zip/engine/zipengine.h"}}

CLEAN = {
    "app/main.cpp": '#include "app/mainwindow.h"\n#include "zip/view.h"\n',
    "app/mainwindow.h": '#include "zip/engine/zipengine.h"\n#include <QMainWindow>\n',
    "zip/view.h": '#include "platform/paths.h"\n',
    "zip/view.cpp": '#include "view.h"\n  #  include "zip/engine/zipengine.h"\n#include <vector>\n',
    "zip/engine/zipengine.h": '#include "platform/paths.h"\n',
    "zip/engine/archive.h": "#include <zip.h>\n",
    "zip/engine/zipengine.cpp": '#include "archive.h"\n#include "zipengine.h"\n',
    "platform/paths.h": "#include <QString>\n",
    "platform/README.txt": '#include "app/mainwindow.h"\n',  # not a source file
}


def tree(**changes):
    files = dict(CLEAN)
    files.update(changes)
    return files


# (name, files, layers, known violations, the text every expected problem holds; none: passes)
CASES = [
    ("clean tree", CLEAN, LAYERS, set(), []),
    ("upward include", tree(**{"platform/paths.cpp": '#include "zip/view.h"\n'}), LAYERS, set(),
     ["platform/paths.cpp: includes zip/view.h: src/platform may not include src/zip"]),
    ("include of app from below", tree(**{"zip/view.cpp": '#include "app/mainwindow.h"\n'}), LAYERS, set(),
     ["zip/view.cpp: includes app/mainwindow.h: nothing includes src/app"]),
    ("relative include of app from below", tree(**{"zip/view.cpp": '#include "../app/mainwindow.h"\n'}),
     LAYERS, set(), ["zip/view.cpp: includes app/mainwindow.h: nothing includes src/app"]),
    ("libzip outside the engine", tree(**{"zip/view.cpp": "#include <zip.h>\n"}), LAYERS, set(),
     ["zip/view.cpp: includes <zip.h>: libzip is used only in src/zip/engine"]),
    ("engine's inside from outside", tree(**{"zip/view.cpp": '#include "zip/engine/archive.h"\n'}), LAYERS,
     set(), ["zip/view.cpp: includes zip/engine/archive.h: src/zip/engine is reached only through"]),
    ("circle among folders",
     tree(**{"zip/engine/zipengine.h": '#include "zip/view.h"\n'}),
     dict(LAYERS, **{"zip/engine": ({"zip", "platform"}, "engine")}), set(),
     ["table: the layering itself has a circle: zip -> zip/engine -> zip",
      "the folders include each other in a circle: zip -> zip/engine -> zip"]),
    ("folder missing from the table", tree(**{"gadget/module.cpp": '#include "platform/paths.h"\n'}), LAYERS,
     set(), ["src/gadget has sources but is not in the layering table"]),
    ("known violation passes", tree(**{"zip/view.cpp": '#include "app/mainwindow.h"\n'}), LAYERS,
     {("zip/view.cpp", "app/mainwindow.h")}, []),
    ("stale known violation", CLEAN, LAYERS, {("zip/view.cpp", "app/mainwindow.h")},
     ["stale known violation (zip/view.cpp, app/mainwindow.h)"]),
    ("known violation that the table allows is stale", CLEAN, LAYERS, {("zip/view.cpp", "view.h")},
     ["stale known violation (zip/view.cpp, view.h)"]),
]


def load(path):
    found = importlib.util.spec_from_file_location("check_includes", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def main(argv):
    checker = load(argv[1])
    failures = 0
    for name, files, layers, known, expected in CASES:
        with tempfile.TemporaryDirectory() as src:
            for rel, text in files.items():
                os.makedirs(os.path.join(src, os.path.dirname(rel)), exist_ok=True)
                with open(os.path.join(src, rel), "w", encoding="utf-8") as f:
                    f.write(text)
            problems = checker.check(src, layers=layers, known=known, interfaces=INTERFACES)
        missing = [e for e in expected if not any(p.startswith(e) for p in problems)]
        extra = [p for p in problems if not any(p.startswith(e) for e in expected)]
        if missing or extra:
            failures += 1
            print(f"FAIL {name}:\n  expected {expected}\n  got      {problems}")
        else:
            print(f"ok   {name}")
    # The real layering is a table the checker accepts.
    table = checker.check_table(checker.LAYERS, checker.TOP)
    if table:
        failures += 1
        print(f"FAIL the real layering: {table}")
    else:
        print("ok   the real layering has no circle and nothing may include app")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
