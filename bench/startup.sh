#!/usr/bin/env bash
# Start-up cost of the headless modes: the wall time and peak memory of `tarnwick -ADD` and
# `tarnwick -EXT` on one small file, against Info-ZIP zip and unzip doing the same, and the floor
# every Qt program pays (an empty QCoreApplication, compiled here when a compiler and Qt's
# development files are found).
#
#   bench/startup.sh [BIN]
#
# BIN: the build's bin folder (default build/bin). RUNS: counted runs of each command (default 31),
# after one warm-up; the commands run in turn (A B A B ...) so that a drifting machine hits both
# alike. PIN=CPU runs every command on that processor (taskset). Prints the median wall time in
# milliseconds, the median peak resident memory in MiB (the kernel's maximum RSS of the process,
# as /usr/bin/time measures it), the ratio of the medians to the peer's and the "net" wall time:
# less what starting `true` the same way takes. On a loaded machine compare the ratios, not the
# absolute figures.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
bin=${BIN:-${1:-$repo/build/bin}}
runs=${RUNS:-31}
[ -x "$bin/tarnwick" ] || { echo "no $bin/tarnwick: build first (./tarnwick.sh build)" >&2; exit 1; }
for tool in zip unzip python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/run" "$work/home"
printf 'a small file to compress, one line\n' >"$work/run/one.txt"
(cd "$work/run" && zip -q ../one.zip one.txt)

floor=""
if command -v c++ >/dev/null && pkg-config --exists Qt6Core 2>/dev/null; then
    printf '#include <QCoreApplication>\nint main(int c, char** v) { QCoreApplication a(c, v); return 0; }\n' \
        >"$work/floor.cpp"
    # shellcheck disable=SC2046
    if c++ -std=c++17 -O2 -fPIC "$work/floor.cpp" -o "$work/qtcore-floor" \
        $(pkg-config --cflags --libs Qt6Core) 2>/dev/null; then
        floor="$work/qtcore-floor"
    fi
fi

# Headless: no display, the settings and the registry hive in a folder of the run's own.
exec env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
    XDG_CONFIG_HOME="$work/home/.config" python3 - "$work" "$bin/tarnwick" "$runs" "${PIN:-}" "$floor" <<'EOF'
import os, shutil, statistics, subprocess, sys, time

work, tarnwick, runs, pin, floor = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
run_dir = os.path.join(work, "run")
prefix = ["taskset", "-c", pin] if pin else []

def fresh_add():
    for name in ("t.zip", "z.zip"):
        path = os.path.join(run_dir, name)
        if os.path.exists(path):
            os.remove(path)

def fresh_ext():
    for name in ("t-out", "z-out"):
        path = os.path.join(run_dir, name)
        shutil.rmtree(path, ignore_errors=True)
        os.mkdir(path)

memory = os.path.join(work, "peak")

def once(command, prepare):
    prepare()
    # /usr/bin/time starts each command from a small process, so the peak is the command's own
    # (a child of this interpreter would start with the interpreter's memory).
    start = time.perf_counter_ns()
    done = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memory] + prefix + command, cwd=run_dir,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    wall = (time.perf_counter_ns() - start) / 1e6
    if done.returncode != 0:
        sys.exit(f"{' '.join(command)} failed ({done.returncode}): {done.stderr.decode(errors='replace')}")
    with open(memory) as f:
        return wall, int(f.read().split()[-1]) / 1024.0

def pair(label, ours, peer, prepare):
    walls = {0: [], 1: []}
    peaks = {0: [], 1: []}
    for i in range(runs + 1):
        for side, command in ((0, ours), (1, peer)):
            wall, peak = once(command, prepare)
            if i > 0:  # the first round warms the caches
                walls[side].append(wall)
                peaks[side].append(peak)
    w = [statistics.median(walls[s]) for s in (0, 1)]
    p = [statistics.median(peaks[s]) for s in (0, 1)]
    print(f"{label:<28}{w[0]:8.1f} ms {p[0]:7.1f} MiB   {peer[0]:<14}{w[1]:8.1f} ms {p[1]:7.1f} MiB"
          f"   ratio {w[0] / w[1]:5.2f} wall {p[0] / p[1]:5.2f} memory   net {w[0] - harness:6.1f} ms")

# What starting any command through this harness costs (the interpreter's spawn, /usr/bin/time):
# "net" is a command's wall time less this, the part that is the command's own.
harness = statistics.median([once(["true"], lambda: None)[0] for _ in range(runs + 1)][1:])
print(f"median of {runs} runs each{', pinned to CPU ' + pin if pin else ''}; "
      f"the harness alone (true) {harness:.1f} ms")
pair("tarnwick -ADD one file", [tarnwick, "-ADD", "one.txt", "t.zip"], ["zip", "-q", "z.zip", "one.txt"],
     fresh_add)
pair("tarnwick -EXT one file", [tarnwick, "-EXT", "../one.zip", "t-out"],
     ["unzip", "-qo", "../one.zip", "-d", "z-out"], fresh_ext)
if floor:
    pair("empty QCoreApplication", [floor], ["true"], lambda: None)
EOF
