#!/usr/bin/env python3
"""Kills changing operations with SIGKILL and checks what they leave behind.

For each operation (adding files with the program's -ADD, removing an entry, renaming an entry,
writing a repaired copy, extracting) the operation is started on archives this script makes itself
and killed at a moment; then:

  - the archive (or the repaired copy, or each extracted file) is either the old one or the new one,
    and whole: every entry reads back with its CRC;
  - the next run of the same operation in that folder succeeds and leaves no temporary file of ours
    (".<name>.twk-<16 hex>.tmp" or ".lock") and none of libzip's ("<archive>.XXXXXX") behind.

Without --moments the moments are the fixed kill points used by the tests: right after the start,
as soon as a temporary file of ours appears, when it holds half of the new file, and when it holds
all of it (just before it is synced and renamed). A point the operation has passed before it is
seen is simply a later moment; the checks hold for any moment, so the outcome never depends on the
machine's speed. With --moments N each operation is killed at N random moments instead, spread over
the time an uninterrupted run takes (the seed is printed; --seed repeats a run).

  killtest.py --tarnwick build/bin/tarnwick --driver build/tests/zip_killdriver [--moments 20]

Exits 0 when every check held, 1 otherwise. Python standard library only.
"""

import argparse
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

OURS = re.compile(r"^\..*\.twk-[0-9a-f]{16}\.(tmp|lock)$")
POLL = 0.0005
RUN_TIMEOUT = 300


class Failure(Exception):
    pass


def noise(size, seed):
    return random.Random(seed).randbytes(size)


def leftovers(folder, archive_names=()):
    """Temporary files of ours, or libzip's, anywhere below `folder`."""
    found = []
    for root, dirs, files in os.walk(folder):
        for name in files + dirs:
            libzip = any(re.fullmatch(re.escape(a) + r"\.[A-Za-z0-9]{6}", name) for a in archive_names)
            if OURS.match(name) or libzip:
                found.append(os.path.relpath(os.path.join(root, name), folder))
    return sorted(found)


def temp_size(folder):
    """The size of the largest temporary file of ours below `folder`, or -1 when there is none."""
    size = -1
    for root, _, files in os.walk(folder):
        for name in files:
            if OURS.match(name) and name.endswith(".tmp"):
                try:
                    size = max(size, os.stat(os.path.join(root, name)).st_size)
                except FileNotFoundError:
                    pass
    return size


def whole_names(path):
    """The sorted entry names of the archive at `path` (None when there is none); raises when damaged."""
    if not os.path.exists(path):
        return None
    try:
        with zipfile.ZipFile(path) as z:
            bad = z.testzip()
            if bad is not None:
                raise Failure(f"{path}: entry {bad} is damaged")
            return sorted(z.namelist())
    except zipfile.BadZipFile as e:
        raise Failure(f"{path}: not a whole archive ({e})")


def make_zip(path, files):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for name, data in files.items():
            z.writestr(name, data)


class Scenario:
    """One operation on a fresh set of files in `work`."""

    name = ""

    def __init__(self, work, args, size):
        self.work = work
        self.args = args
        self.size = size
        self.folder = os.path.join(work, self.name)
        os.makedirs(self.folder)
        self.setup()

    def run(self):
        """Starts the operation; returns the process."""
        return subprocess.Popen(self.command(), cwd=self.folder, env=self.env(), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)

    def env(self):
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def complete_run(self):
        p = self.run()
        if p.wait(timeout=RUN_TIMEOUT) != 0:
            raise Failure(f"{self.name}: an uninterrupted run failed (exit {p.returncode})")

    def watched(self):
        return self.folder

    def archive_names(self):
        return ()


class ArchiveScenario(Scenario):
    """An operation that changes one archive: it must be the old one or the new one afterwards."""

    def setup(self):
        self.archive = os.path.join(self.folder, "a.zip")
        make_zip(self.archive, self.old_files())
        self.saved = os.path.join(self.work, self.name + "-old.zip")
        shutil.copy2(self.archive, self.saved)
        self.old = whole_names(self.archive)

    def reset(self):
        shutil.copy2(self.saved, self.archive)

    def archive_names(self):
        return ("a.zip",)

    def expected_size(self):
        return os.path.getsize(self.saved)

    def check_state(self):
        names = whole_names(self.archive)
        if names == self.old:
            return "old"
        if names == self.new:
            return "new"
        raise Failure(f"{self.name}: the archive holds {names}, neither {self.old} nor {self.new}")

    def old_files(self):
        return {"keep/k1.bin": noise(self.size, 1), "drop/d1.bin": noise(self.size, 2),
                "drop/d2.bin": noise(self.size // 4, 3)}


class Compress(ArchiveScenario):
    name = "compress"

    def setup(self):
        super().setup()
        os.makedirs(os.path.join(self.folder, "add"))
        for i in range(3):
            with open(os.path.join(self.folder, "add", f"n{i}.bin"), "wb") as f:
                f.write(noise(self.size, 10 + i))
        self.new = sorted(self.old + [f"add/n{i}.bin" for i in range(3)])

    def command(self):
        return [self.args.tarnwick, "-ADD", "add/*", "a.zip"]

    def expected_size(self):
        return os.path.getsize(self.saved) + 3 * self.size


class Remove(ArchiveScenario):
    name = "remove"

    def setup(self):
        super().setup()
        self.new = sorted(n for n in self.old if n != "drop/d1.bin")

    def command(self):
        return [self.args.driver, "remove", "a.zip", "drop/d1.bin"]

    def expected_size(self):
        return os.path.getsize(self.saved) - self.size


class Rename(ArchiveScenario):
    name = "rename"

    def setup(self):
        super().setup()
        self.new = sorted(["keep/renamed.bin" if n == "keep/k1.bin" else n for n in self.old])

    def command(self):
        return [self.args.driver, "rename", "a.zip", "keep/k1.bin", "keep/renamed.bin"]


class Convert(ArchiveScenario):
    """The repair writes a checked copy: the copy is absent or whole, the source never changes."""

    name = "convert"

    def setup(self):
        super().setup()
        self.copy = os.path.join(self.folder, "copy.zip")
        self.new = self.old

    def command(self):
        return [self.args.driver, "convert", "a.zip", "copy.zip"]

    def reset(self):
        super().reset()
        if os.path.exists(self.copy):
            os.remove(self.copy)

    def archive_names(self):
        return ("a.zip", "copy.zip")

    def check_state(self):
        if whole_names(self.archive) != self.old:
            raise Failure("convert: the source archive changed")
        names = whole_names(self.copy)
        if names is None:
            return "old"
        if names == self.old:
            return "new"
        raise Failure(f"convert: the copy holds {names}")


class Extract(ArchiveScenario):
    """Each extracted file is absent or whole."""

    name = "extract"

    def setup(self):
        super().setup()
        self.out = os.path.join(self.folder, "out")
        os.makedirs(self.out)
        self.contents = self.old_files()

    def command(self):
        return [self.args.driver, "extract", "a.zip", "out"]

    def reset(self):
        shutil.rmtree(self.out)
        os.makedirs(self.out)

    def watched(self):
        return self.out

    def expected_size(self):
        return self.size

    def check_state(self):
        present = 0
        for name, data in self.contents.items():
            path = os.path.join(self.out, name)
            if os.path.exists(path):
                with open(path, "rb") as f:
                    if f.read() != data:
                        raise Failure(f"extract: {name} is there but not whole")
                present += 1
        return "new" if present == len(self.contents) else "old" if present == 0 else f"{present} files"


SCENARIOS = {c.name: c for c in (Compress, Remove, Rename, Convert, Extract)}


def kill_at_point(scenario, point):
    """Starts the operation and kills it at a kill point; returns what happened before the kill."""
    p = scenario.run()
    half = scenario.expected_size() // 2
    full = scenario.expected_size()
    reached = {"start": lambda: True,
               "temp-appears": lambda: temp_size(scenario.watched()) >= 0,
               "temp-half": lambda: temp_size(scenario.watched()) >= half,
               "temp-complete": lambda: temp_size(scenario.watched()) >= full}[point]
    while p.poll() is None and not reached():
        time.sleep(POLL)
    if p.poll() is not None:
        return "finished first"
    p.send_signal(signal.SIGKILL)
    p.wait(timeout=RUN_TIMEOUT)
    return "killed"


def kill_after(scenario, delay):
    p = scenario.run()
    try:
        p.wait(timeout=delay)
        return "finished first"
    except subprocess.TimeoutExpired:
        p.send_signal(signal.SIGKILL)
        p.wait(timeout=RUN_TIMEOUT)
        return "killed"


def one_moment(scenario, label, kill):
    scenario.reset()
    what = kill()
    state = scenario.check_state()
    left = leftovers(scenario.folder, scenario.archive_names())
    scenario.complete_run()
    after = scenario.check_state()
    if after != "new":
        raise Failure(f"{scenario.name} {label}: after the next run the result is {after}, not new")
    still = leftovers(scenario.folder, scenario.archive_names())
    if still:
        sizes = [os.lstat(os.path.join(scenario.folder, n)).st_size for n in still]
        raise Failure(f"{scenario.name} {label}: the next run left {still} ({sizes} bytes; the killed run "
                      f"left {left})")
    print(f"{scenario.name:8} {label:18} {what:14} -> {state:3}, left {len(left)} temporary file(s), "
          f"none after the next run")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--tarnwick", required=True, help="the program (for -ADD)")
    parser.add_argument("--driver", required=True, help="zip_killdriver (the other operations)")
    parser.add_argument("--moments", type=int, default=0, help="random moments per operation (0: the kill points)")
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--size-mib", type=float, default=8, help="size of each file")
    parser.add_argument("--ops", default=",".join(SCENARIOS), help="operations, separated by commas")
    args = parser.parse_args()
    args.tarnwick = os.path.abspath(args.tarnwick)
    args.driver = os.path.abspath(args.driver)

    size = int(args.size_mib * 1024 * 1024)
    seed = args.seed if args.seed is not None else random.SystemRandom().randrange(1 << 30)
    rng = random.Random(seed)
    if args.moments:
        print(f"seed {seed}")
    failures = 0
    with tempfile.TemporaryDirectory(prefix="killtest-") as work:
        for name in args.ops.split(","):
            scenario = SCENARIOS[name](work, args, size)
            try:
                if args.moments:
                    started = time.monotonic()
                    scenario.complete_run()
                    duration = time.monotonic() - started
                    for i in range(args.moments):
                        delay = rng.uniform(0, duration * 1.1)
                        one_moment(scenario, f"at {delay * 1000:.1f} ms", lambda: kill_after(scenario, delay))
                else:
                    for point in ("start", "temp-appears", "temp-half", "temp-complete"):
                        one_moment(scenario, point, lambda: kill_at_point(scenario, point))
            except Failure as e:
                print(f"FAILED: {e}")
                failures += 1
    if failures:
        print(f"{failures} operation(s) failed")
        return 1
    print("every check held")
    return 0


if __name__ == "__main__":
    sys.exit(main())
