#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into <build folder> and runs them.
#
#   tests/fuzz/run.sh --replay <build folder>   what the tests run: the same answer every time
#   tests/fuzz/run.sh <build folder>            random exploration, by hand
#   tests/fuzz/run.sh --keep <finding> [name]   stores a finding as a regression input
#
# --replay runs, for every target, each stored regression input once (regressions/<kind>/, where
# <kind> is rar, zip, mountinfo, registry or settings), then a fixed number of mutations with a fixed
# random seed, starting from the seeds that make_seeds.py and make_rar_seeds write and the regression
# inputs, into a scratch corpus made afresh. Nothing in it depends on the clock, the machine's speed or
# load, or an earlier run (sameeveryrun.cpp and the build's coverage flags say how); the logs are in
# <build folder>/replay/<target>/.
#
# Exploration runs each target for a time, with a random seed:
# FUZZ_SECONDS  seconds per target (default 20)
# FUZZ_ARGS     more libFuzzer options for every target (e.g. -dict=..., -only_ascii=1)
# TARNWICK_FIXTURES_DIR  when set, its small ZIP and RAR archives join the seeds
# Inputs that reached new code are kept in <build folder>/corpus/<target>, so a longer run picks up
# where the last one stopped. A finding (crash, sanitizer report, timeout, out of memory) lands in
# <build folder>/artifacts/<target>-<kind of finding>-<hash>, its log in <build folder>/logs. Once it is
# fixed, --keep copies it into regressions/ so that every later replay runs it.
#
# Both modes:
# FUZZ_JOBS     targets run at the same time (default: the number of processors)
# FUZZ_TARGETS  the targets to run, separated by blanks (default: all)
#
# Exits 0 when no target found anything, 1 on a finding, 77 when clang, its fuzzer runtime or a needed
# tool is missing.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
all_targets="unrar rarheaders repair zipengine mountinfo registry settingsfile archiveformat"

# The kind of input a target reads: its seeds and regression inputs are in folders of that name.
kind_of() {
    case "$1" in
    unrar | rarheaders) echo rar ;;
    repair | zipengine | archiveformat) echo zip ;;
    mountinfo) echo mountinfo ;;
    registry) echo registry ;;
    settingsfile) echo settings ;;
    esac
}

# The replay's mutations per target: about 20 seconds each on one core of a current machine (the two
# smallest parsers take less: they have seen all they can well before). The engine target runs its
# inputs only (the seeds, its stored corpus of small inputs that an hour by hand reached, and the
# regression inputs), no mutations: the engine starts and stops a worker thread for every input, whose
# scheduling moves a few coverage counts, and mutations chosen by coverage would then differ from run to
# run. Without them, the same inputs run every time. Mutating it is left to the runs by hand.
replay_runs() {
    case "$1" in
    unrar) echo 50000 ;;
    rarheaders) echo 100000 ;;
    repair) echo 10000 ;;
    zipengine) echo 0 ;;
    mountinfo) echo 200000 ;;
    registry) echo 30000 ;;
    settingsfile) echo 300000 ;;
    archiveformat) echo 100000 ;;
    esac
}
replay_seed=1

usage() {
    echo "usage: $0 [--replay] <build folder> | --keep <finding> [name]" >&2
    exit 2
}

mode=explore
case "${1:-}" in
--replay)
    mode=replay
    shift
    ;;
--keep)
    # <build folder>/artifacts/<target>-<kind of finding>-<hash> goes to regressions/<kind>/<name>.
    if [ $# -lt 2 ] || [ $# -gt 3 ]; then usage; fi
    finding="$2"
    [ -f "$finding" ] || { echo "fuzz: no file $finding" >&2; exit 2; }
    base="$(basename "$finding")"
    kind="$(kind_of "${base%%-*}")"
    [ -n "$kind" ] || { echo "fuzz: $base does not start with a target's name ($all_targets)" >&2; exit 2; }
    name="${3:-${base#*-}}"
    mkdir -p "$here/regressions/$kind" && cp "$finding" "$here/regressions/$kind/$name" || exit 1
    echo "fuzz: stored as tests/fuzz/regressions/$kind/$name; every replay now runs it"
    exit 0
    ;;
esac
[ $# -eq 1 ] || usage
mkdir -p "$1" || exit 1
build="$(cd "$1" && pwd)"
jobs="${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"
seconds="${FUZZ_SECONDS:-20}"
targets="${FUZZ_TARGETS:-$all_targets}"
for t in $targets; do
    [ -n "$(kind_of "$t")" ] || { echo "fuzz: no target $t (targets: $all_targets)"; exit 2; }
done

skip() {
    echo "fuzz: skipped: $*"
    exit 77
}

# ---- tools ------------------------------------------------------------------------------------
for tool in clang clang++ cmake pkg-config python3; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
pkg-config --exists Qt6Core libzip libarchive libdeflate zlib || skip "a library's development files are missing"
probe="$build/probe"
mkdir -p "$probe"
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$probe/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>"$probe/log"; then
    skip "clang++ cannot link a fuzzer (is its fuzzer runtime installed?): $(head -n 3 "$probe/log")"
fi

# ---- build ------------------------------------------------------------------------------------
generator=()
command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
if [ ! -f "$build/targets/CMakeCache.txt" ]; then
    cmake -S "$here" -B "$build/targets" "${generator[@]}" \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >"$build/configure.log" 2>&1 ||
        { cat "$build/configure.log"; echo "fuzz: configuring failed"; exit 1; }
fi
started=$(date +%s)
cmake --build "$build/targets" -j "$jobs" >"$build/build.log" 2>&1 ||
    { tail -n 60 "$build/build.log"; echo "fuzz: building failed"; exit 1; }
echo "fuzz: built in $(($(date +%s) - started)) s"

# ---- seeds (made afresh every run) ------------------------------------------------------------
seeds="$build/seeds/$mode" # one folder per mode: a replay may run while an exploration does
rm -rf "$seeds"
mkdir -p "$seeds/rar"
"$build/targets/make_rar_seeds" "$seeds/rar" || { echo "fuzz: cannot write the RAR seeds"; exit 1; }
python3 "$here/make_seeds.py" "$seeds" || { echo "fuzz: cannot write the seeds"; exit 1; }
# Outside archives only for exploration: the replay depends on nothing but the source tree.
if [ "$mode" = explore ] && [ -n "${TARNWICK_FIXTURES_DIR:-}" ] && [ -d "$TARNWICK_FIXTURES_DIR" ]; then
    for kind in rar zip; do
        find "$TARNWICK_FIXTURES_DIR/$kind" -maxdepth 1 -type f -size -64k \
            -exec cp {} "$seeds/$kind/" \; 2>/dev/null
    done
fi

# The stored regression inputs of a kind, one a line, in a fixed order.
regressions_of() {
    local dir="$here/regressions/$1"
    [ -d "$dir" ] && find "$dir" -maxdepth 1 -type f ! -name '*.md' | LC_ALL=C sort
}

# ---- runs -------------------------------------------------------------------------------------
mkdir -p "$build/logs" "$build/tmp"
# The libraries check what malloc returns: a huge size read from a header must fail there, not here.
asan=abort_on_error=1:detect_leaks=1:allocator_may_return_null=1
ubsan=print_stacktrace=1:halt_on_error=1
if [ "$mode" = replay ]; then
    export ASAN_OPTIONS="$asan" UBSAN_OPTIONS="$ubsan"
else
    # Hours-long runs grow the resident memory past the limit below although nothing leaks: ASan's
    # full quarantine, and its store of allocation stacks, which never shrinks and takes a new entry for
    # nearly every stack that passes through Qt (built without frame pointers, so the walk ends in
    # varying words). Measured on mountinfo: 800 MB after 2.5 million runs with stacks, 51 MB over 5
    # million without. A finding is run again with the stacks (--replay, or the target on the file).
    export ASAN_OPTIONS="${ASAN_OPTIONS:-$asan:quarantine_size_mb=64:malloc_context_size=0}"
    export UBSAN_OPTIONS="${UBSAN_OPTIONS:-$ubsan}"
fi
common=(-timeout=60 -rss_limit_mb=2048 -max_len=65536)
# The same surroundings for every run, whatever the caller's, so that a finding replays as it was
# found: Qt's hash order (random in each process otherwise), the time zone, the locale.
export QT_HASH_SEED=0 TZ=UTC LC_ALL=C.UTF-8

explore_one() {
    local t="$1"
    local corpus="$build/corpus/$t" kind stored=()
    kind="$(kind_of "$t")"
    [ -d "$here/regressions/$kind" ] && stored=("$here/regressions/$kind")
    mkdir -p "$corpus" "$build/artifacts"
    # shellcheck disable=SC2086
    TMPDIR="$build/tmp" "$build/targets/${t}_fuzz" "${common[@]}" -max_total_time="$seconds" \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" ${FUZZ_ARGS:-} \
        "$corpus" "$seeds/$kind" "${stored[@]}" >"$build/logs/$t.log" 2>&1
}

# Writes <out>/result: "ok <runs>" or the names of the regression inputs that failed, and "mutations"
# when the mutation run found something.
replay_one() {
    local t="$1" out="$build/replay/$1"
    local kind failed=() list=() f
    kind="$(kind_of "$t")"
    rm -rf "$out"
    mkdir -p "$out/corpus" "$out/artifacts" "$out/tmp" "$out/regressions"
    local env=(env TMPDIR="$out/tmp")
    while IFS= read -r f; do
        [ -n "$f" ] || continue
        if "${env[@]}" "$build/targets/${t}_fuzz" "${common[@]}" "$f" >"$out/regressions/${f##*/}.log" 2>&1; then
            list+=("$f")
        else
            failed+=("$(basename "$f")")
        fi
    done < <(regressions_of "$kind")
    # The mutations start from the seeds and the regression inputs that pass, in a fixed order (a
    # folder's listing order is the file system's); what they find goes to a corpus made afresh, never
    # read back during the run (-reload=0). They leave out the values the code compared (-use_cmp=0):
    # those hold addresses, which differ from run to run.
    find "$seeds/$kind" -maxdepth 1 -type f | LC_ALL=C sort >"$out/seeds.txt"
    # A target's stored corpus (corpus/<target>/: small inputs an hour by hand reached, minimised).
    [ -d "$here/corpus/$t" ] && find "$here/corpus/$t" -maxdepth 1 -type f | LC_ALL=C sort >>"$out/seeds.txt"
    [ ${#list[@]} -eq 0 ] || printf '%s\n' "${list[@]}" >>"$out/seeds.txt"
    # libFuzzer reads that list separated by commas, with nothing after the last name.
    tr '\n' , <"$out/seeds.txt" | sed 's/,$//' >"$out/seeds.list"
    local runs
    runs="$(replay_runs "$t")"
    if "${env[@]}" "$build/targets/${t}_fuzz" "${common[@]}" -seed=$replay_seed -runs="$runs" -reload=0 -use_cmp=0 \
        -print_final_stats=1 -artifact_prefix="$out/artifacts/" -seed_inputs=@"$out/seeds.list" \
        "$out/corpus" >"$out/mutations.log" 2>&1; then
        echo "ok $runs" >"$out/result"
    else
        failed+=(mutations)
    fi
    [ ${#failed[@]} -eq 0 ] || echo "${failed[*]}" >"$out/result"
}

declare -A pids
failed=()
started=$(date +%s)
for t in $targets; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n
    done
    if [ "$mode" = replay ]; then
        replay_one "$t" &
    else
        explore_one "$t" &
    fi
    pids[$t]=$!
done
for t in $targets; do
    wait "${pids[$t]}"
    rc=$?
    if [ "$mode" = replay ]; then
        out="$build/replay/$t"
        read -r first rest <"$out/result" 2>/dev/null || first=""
        if [ "$first" = ok ]; then
            echo "fuzz: $t: ok, $(regressions_of "$(kind_of "$t")" | wc -l) regression inputs, $rest mutations"
            continue
        fi
        failed+=("$t")
        echo "fuzz: $t: FAILED: $first $rest (logs in $out)"
        for f in $first $rest; do
            log="$out/regressions/$f.log"
            [ "$f" = mutations ] && log="$out/mutations.log"
            echo "  $f:"
            grep -E 'ERROR: |runtime error|fuzz check failed|SUMMARY|Test unit written' "$log" | head -n 6
        done
    elif [ $rc -eq 0 ]; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$')
        echo "fuzz: $t: ok, ${runs:-?} inputs in $seconds s"
    else
        failed+=("$t")
        echo "fuzz: $t: FAILED (log $build/logs/$t.log)"
        grep -E 'ERROR: |runtime error|fuzz check failed|SUMMARY|Test unit written' "$build/logs/$t.log" | head -n 12
    fi
done
echo "fuzz: ran in $(($(date +%s) - started)) s"
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: findings in: ${failed[*]}"; exit 1; }
exit 0
