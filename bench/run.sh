#!/usr/bin/env bash
# The benchmark table: the engine against Info-ZIP zip/unzip, 7-Zip and bsdtar on generated
# corpora, one row a workload, each with the peer measured in the same run, the ratio and its goal.
#
#   bench/run.sh [--cores N] [--runs R] [WORKDIR]
#
# --cores N  pins every tool, ours and the peers, to N CPUs (taskset); the default is all of them.
# --runs R   timed runs of each command, alternating ours and the peer (default 3); medians count.
# WORKDIR    keeps the corpora (corpus-medium, corpus-many, corpus-big) for the next run; without it
#            a temporary folder is used and removed at the end (unless KEEP=1).
# BIN: the build's bin folder (default build/bin). CORPUS_SCRIPT: make-corpus.py (default
# shared/bench beside the checkout). SKIP_BIG=1 leaves out the 1 GiB rows.
#
# Exits 1 when any ratio misses its goal, 2 when something could not be run. Never part of the
# test gate: the figures depend on the machine and on what else runs on it.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
cores=""
runs=3
work=""
while [ $# -gt 0 ]; do
    case $1 in
    --cores) cores=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    -h | --help) sed -n '2,15p' "$0"; exit 0 ;;
    *) work=$1; shift ;;
    esac
done
bin=${BIN:-$repo/build/bin}
corpus_script=${CORPUS_SCRIPT:-$repo/../shared/bench/make-corpus.py}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

keep=1
if [ -z "$work" ]; then
    work=$(mktemp -d)
    keep=${KEEP:-0}
fi
mkdir -p "$work"
scratch="$work/scratch"
cleanup() {
    rm -rf "$scratch"
    [ "$keep" = 1 ] || rm -rf "$work"
}
trap cleanup EXIT
rm -rf "$scratch" && mkdir -p "$scratch"

die() { echo "$*" >&2; exit 2; }
[ -f "$corpus_script" ] || die "make-corpus.py not found (set CORPUS_SCRIPT)"
[ -x "$bin/tarnwick_zipcli" ] || die "$bin/tarnwick_zipcli not found: build the tarnwick_zipcli target"
for tool in zip unzip zipinfo 7z bsdtar python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || die "$tool is missing (scripts/setup installs it)"
done

# Every command runs pinned when --cores was given.
if [ -n "$cores" ]; then
    total=$(nproc --all)
    [ "$cores" -ge 1 ] && [ "$cores" -le "$total" ] || die "--cores must be 1..$total"
    pin=(taskset -c "0-$((cores - 1))")
    workers=$cores
else
    pin=()
    workers=$(nproc)
fi
memory_goal_kb=$(((64 + 8 * workers) * 1024))

# The engine as the user starts it (-ADD, -EXT: the program) when it understands them, else the
# bench driver; other levels and Test always through the driver.
zipcli="$bin/tarnwick_zipcli"
program="$zipcli"
if [ -x "$bin/tarnwick" ]; then
    mkdir -p "$scratch/probe/in" && echo probe >"$scratch/probe/in/p.txt"
    if (cd "$scratch/probe" && timeout 20 "$bin/tarnwick" -ADD in "$scratch/probe/p.zip" >/dev/null 2>&1) &&
        unzip -tq "$scratch/probe/p.zip" >/dev/null 2>&1; then
        program="$bin/tarnwick"
    fi
    rm -rf "$scratch/probe"
fi

corpus() { # preset -> folder, made once per WORKDIR
    local dir="$work/corpus-$1"
    if [ ! -f "$dir.done" ]; then
        rm -rf "$dir"
        python3 "$corpus_script" "$dir" "$1" >/dev/null
        touch "$dir.done"
    fi
    echo "$dir"
}

# One timed run: prints "seconds peak-kB cpu-seconds". $1 folder to run in, $2 a command to run before it
# (clearing its output), the rest the command.
once() {
    local dir=$1 prep=$2
    shift 2
    local t="$scratch/time.out"
    eval "$prep"
    (cd "$dir" && "${pin[@]}" /usr/bin/time -f "%e %M %U %S" -o "$t" "$@" >/dev/null 2>&1) || {
        echo "failed: $*" >&2
        exit 2
    }
    read -r e m u k <"$t"
    echo "$e $m $(python3 -c "import sys; print(f'{float(sys.argv[1]) + float(sys.argv[2]):.3g}')" "$u" "$k")"
}
median() { python3 -c "import sys,statistics; print(f'{statistics.median(float(x) for x in sys.argv[1:]):.3g}')" "$@"; }

failures=0
row_format='%-34s %10s %10s %7s %8s %6s %9s  %s\n'
printf "$row_format" "workload" "ours s" "peer s" "ratio" "goal" "cpu" "ours MiB" "peer (verdict)"

# Records one row. $1 name, $2 goal (ratio, or - for none), $3 peer label, $4 ours seconds, $5 peer
# seconds, $6 ours peak kB (0: not measured); a ratio above the goal or memory above its goal
# (row_memory_goal_kb when set, for rows on fewer cores) fails the run.
report() {
    local name=$1 goal=$2 peer=$3 ours=$4 theirs=$5 kb=$6
    local ratio verdict=ok memory_goal=$((${row_memory_goal_kb:-$memory_goal_kb}))
    ratio=$(python3 -c "import sys; a,b=map(float,sys.argv[1:]); print(f'{a/b:.2f}' if b > 0 else 'inf')" "$ours" "$theirs")
    if [ "$goal" = - ]; then
        verdict="no goal"
    elif ! python3 -c "import sys; sys.exit(0 if float(sys.argv[1]) <= float(sys.argv[2]) else 1)" "$ratio" "$goal"; then
        verdict="MISSED"
        failures=$((failures + 1))
    fi
    if [ "$kb" -gt "$memory_goal" ]; then
        verdict="$verdict, memory MISSED (goal $((memory_goal / 1024)) MiB)"
        failures=$((failures + 1))
    fi
    printf "$row_format" "$name" "$ours" "$theirs" "$ratio" "<=$goal" "${CPU_RATIO:--}" "$((kb / 1024))" "$peer ($verdict)"
    CPU_RATIO=-
}

# Runs ours and the peer in turn, `runs` times each; sets T_OURS, T_PEER (medians), M_OURS (peak).
# $1 folder, $2 "ours" or "trees" (what each run clears first: its own output only, so both are
# there afterwards), $3 peer command (one string), the rest our command.
pair() {
    local dir=$1 kind=$2 peer=$3
    shift 3
    local ours=() theirs=() cpu_ours=() cpu_peer=() peak=0 t m c prep_ours prep_peer
    if [ "$kind" = trees ]; then
        prep_ours="rm -rf '$x_ours'; mkdir -p '$x_ours'"
        prep_peer="rm -rf '$x_peer'; mkdir -p '$x_peer'"
    elif [ "$kind" = outputs ]; then
        prep_ours="rm -f '$out'"
        prep_peer="rm -f '$peer_out'"
    else
        prep_ours=":"
        prep_peer=":"
    fi
    for _ in $(seq "$runs"); do
        read -r t m c < <(once "$dir" "$prep_ours" "$@")
        ours+=("$t")
        cpu_ours+=("$c")
        [ "$m" -gt "$peak" ] && peak=$m
        # shellcheck disable=SC2086
        read -r t m c < <(once "$dir" "$prep_peer" $peer)
        theirs+=("$t")
        cpu_peer+=("$c")
    done
    T_OURS=$(median "${ours[@]}")
    T_PEER=$(median "${theirs[@]}")
    M_OURS=$peak
    CPU_RATIO=$(python3 -c "import sys; a,b=map(float,sys.argv[1:]); print(f'{a/b:.2f}' if b > 0 else '-')" \
        "$(median "${cpu_ours[@]}")" "$(median "${cpu_peer[@]}")")
}

size() { stat -c %s "$1"; }

medium=$(corpus medium)
many=$(corpus many)
out="$scratch/out.zip"
peer_out="$scratch/peer.zip"
x_ours="$scratch/x-ours"
x_peer="$scratch/x-peer"

# --- compress --------------------------------------------------------------------------------
pair "$medium" outputs "zip -qr -6 $peer_out ." "$zipcli" -L 6 -ADD '*' "$out"
report "compress medium, level 6" - "zip -6" "$T_OURS" "$T_PEER" "$M_OURS"
if [ -z "$cores" ] && [ "$(nproc)" -ge 2 ]; then
    saved=("${pin[@]}")
    pin=(taskset -c 0-1)
    pair "$medium" outputs "zip -qr -6 $peer_out ." "$zipcli" -L 6 -ADD '*' "$out"
    pin=("${saved[@]}")
    row_memory_goal_kb=$(((64 + 8 * 2) * 1024)) report "compress medium, level 6, 2 cores" - "zip -6" "$T_OURS" "$T_PEER" "$M_OURS"
fi
pair "$medium" outputs "7z a -tzip -mx=5 -mmt=on -bd $peer_out ." "$program" -ADD '*' "$out"
report "compress medium, level 8" 0.25 "7z -tzip -mx=5 -mmt=on" "$T_OURS" "$T_PEER" "$M_OURS"
unzip -tq "$out" >/dev/null || die "our level 8 archive of medium does not test clean"
ours_size=$(size "$out")
rm -f "$peer_out"
(cd "$medium" && "${pin[@]}" zip -qr -9 "$peer_out" .)
report "  size of it vs zip -9" 0.99 "zip -9 bytes" "$ours_size" "$(size "$peer_out")" 0
medium_zip="$work/medium.zip" # extracted and tested below: one made by Info-ZIP
cp "$peer_out" "$medium_zip"

pair "$many" outputs "zip -qr -9 $peer_out ." "$program" -ADD '*' "$out"
report "compress many, level 8" 0.5 "zip -9" "$T_OURS" "$T_PEER" "$M_OURS"
pair "$many" outputs "zip -qr -6 $peer_out ." "$zipcli" -L 6 -ADD '*' "$out"
report "compress many, level 6" 0.5 "zip -6" "$T_OURS" "$T_PEER" "$M_OURS"
many_zip="$work/many.zip"
cp "$peer_out" "$many_zip"

# --- extract ---------------------------------------------------------------------------------
pair "$scratch" trees "bsdtar -xf $medium_zip -C $x_peer" "$program" -EXT "$medium_zip" "$x_ours"
report "extract medium" 0.4 "bsdtar -xf" "$T_OURS" "$T_PEER" "$M_OURS"
diff -rq "$x_ours" "$x_peer" >/dev/null || die "extracted medium trees differ"
if [ -z "$cores" ] && [ "$(nproc)" -ge 2 ]; then
    saved=("${pin[@]}")
    pin=(taskset -c 0-1)
    pair "$scratch" trees "bsdtar -xf $medium_zip -C $x_peer" "$program" -EXT "$medium_zip" "$x_ours"
    pin=("${saved[@]}")
    row_memory_goal_kb=$(((64 + 8 * 2) * 1024)) report "extract medium, 2 cores" 0.9 "bsdtar -xf" "$T_OURS" "$T_PEER" "$M_OURS"
fi
pair "$scratch" trees "unzip -qo $many_zip -d $x_peer" "$program" -EXT "$many_zip" "$x_ours"
report "extract many" 0.5 "unzip" "$T_OURS" "$T_PEER" "$M_OURS"
rm -rf "$x_ours" "$x_peer"

# --- test ------------------------------------------------------------------------------------
pair "$scratch" none "7z t -bd $medium_zip" "$zipcli" -TEST "$medium_zip" -
report "test medium" 0.33 "7z t" "$T_OURS" "$T_PEER" "$M_OURS"

# --- list ------------------------------------------------------------------------------------
# The engine's listing (the bench driver's -LIST, one name a line) against zipinfo -1, both written
# to /dev/null; then the archive view filled with the same archive (zip_listing_bench, a program of
# the test build, which prints "archive view N ms").
pair "$scratch" none "zipinfo -1 $many_zip" "$zipcli" -LIST "$many_zip"
report "list 100,000 entries, engine" 1.2 "zipinfo -1" "$T_OURS" "$T_PEER" "$M_OURS"
listbench=${LISTBENCH:-$bin/../tests/zip_listing_bench}
if [ -x "$listbench" ]; then
    view_ms=$("${pin[@]}" "$listbench" "$many_zip" | sed -n 's/.*archive view \([0-9.]*\) ms.*/\1/p')
    [ -n "$view_ms" ] || die "$listbench printed no \"archive view N ms\""
    report "list 100,000 entries, into the view" 1.0 "goal 200 ms" "$(python3 -c "import sys; print(f'{float(sys.argv[1]) / 1000:.3f}')" "$view_ms")" 0.2 0
else
    echo "list 100,000 entries into the view: skipped ($listbench is not built)"
fi

# --- start-up --------------------------------------------------------------------------------
# bench/startup.sh: the median wall time and peak memory of a tiny -ADD and -EXT without a display;
# the goal holds for the program's own time, less what starting `true` through the same harness
# takes (printed below the table).
if [ "$program" = "$bin/tarnwick" ]; then
    startup_out=$(BIN="$bin" RUNS=${STARTUP_RUNS:-21} PIN=${cores:+0} "$here/startup.sh")
    startup_note=$(head -1 <<<"$startup_out")
    for what in -ADD -EXT; do
        line=$(grep -- "tarnwick $what" <<<"$startup_out")
        ms=$(sed -n 's/.* net *\([0-9.-]*\) ms.*/\1/p' <<<"$line")
        mib=$(awk '{print $7}' <<<"$line")
        [ -n "$mib" ] && [ -n "$ms" ] || die "bench/startup.sh printed no line for $what"
        report "start-up, tiny $what, net (s)" 1.0 "goal 15 ms" "$(python3 -c "import sys; print(f'{float(sys.argv[1]) / 1000:.4f}')" "$ms")" 0.015 0
        report "  its peak memory (MiB)" 1.0 "goal 16 MiB" "$mib" 16 0
    done
else
    echo "start-up: skipped ($bin/tarnwick does not run -ADD)"
fi

# --- one 1 GiB file --------------------------------------------------------------------------
if [ "${SKIP_BIG:-0}" != 1 ]; then
    big=$(corpus big)
    pair "$big" outputs "zip -q -6 $peer_out -r ." "$zipcli" -L 6 -ADD '*' "$out"
    report "compress big, level 6" - "zip -6" "$T_OURS" "$T_PEER" "$M_OURS"
    big_zip="$work/big.zip"
    cp "$out" "$big_zip"
    pair "$scratch" trees "unzip -qo $big_zip -d $x_peer" "$program" -EXT "$big_zip" "$x_ours"
    report "extract big" 0.5 "unzip" "$T_OURS" "$T_PEER" "$M_OURS"
    cmp -s "$x_ours"/* "$x_peer"/* || die "the 1 GiB file does not round-trip"
    rm -rf "$x_ours" "$x_peer"
fi

echo
echo "workers: $workers${cores:+ (pinned)}; memory goal per row: $((memory_goal_kb / 1024)) MiB; medians of $runs runs"
echo "ratio: ours/peer wall time (the goal's); cpu: ours/peer user+system time, for a loaded machine"
echo "engine: $program (level 8, -EXT); $zipcli (other levels, Test)"
[ -z "${startup_note:-}" ] || echo "start-up: $startup_note"
if [ "$failures" -gt 0 ]; then
    echo "$failures goal(s) missed"
    exit 1
fi
echo "every goal met"
