#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into <build folder> and runs each one for a short time.
#
#   tests/fuzz/run.sh <build folder>
#
# FUZZ_SECONDS  seconds per target (default 20)
# FUZZ_JOBS     targets run at the same time (default: the number of processors)
# FUZZ_TARGETS  the targets to run, separated by blanks (default: all)
# FUZZ_ARGS     more libFuzzer options for every target (e.g. -dict=..., -only_ascii=1)
# TARNWICK_FIXTURES_DIR  when set, its small ZIP and RAR archives join the seeds
#
# Exits 0 when no target found anything, 1 on a finding (crash, sanitizer report, timeout, out of
# memory: the input lands in <build folder>/artifacts, the log in <build folder>/logs), 77 when clang,
# its fuzzer runtime or a needed tool is missing. Inputs that reached new code are kept in
# <build folder>/corpus/<target>, so longer runs by hand pick up where the last one stopped.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if [ $# -ne 1 ]; then
    echo "usage: $0 <build folder>" >&2
    exit 2
fi
mkdir -p "$1" || exit 1
build="$(cd "$1" && pwd)"
seconds="${FUZZ_SECONDS:-20}"
jobs="${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}"
all_targets="unrar rarheaders repair zipengine mountinfo registry settingsfile"
targets="${FUZZ_TARGETS:-$all_targets}"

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

# ---- seeds (made afresh every run; nothing binary is kept in the source tree) -----------------
seeds="$build/seeds"
rm -rf "$seeds"
mkdir -p "$seeds/rar"
"$build/targets/make_rar_seeds" "$seeds/rar" || { echo "fuzz: cannot write the RAR seeds"; exit 1; }
python3 "$here/make_seeds.py" "$seeds" || { echo "fuzz: cannot write the seeds"; exit 1; }
if [ -n "${TARNWICK_FIXTURES_DIR:-}" ] && [ -d "$TARNWICK_FIXTURES_DIR" ]; then
    for kind in rar zip; do
        find "$TARNWICK_FIXTURES_DIR/$kind" -maxdepth 1 -type f -size -64k \
            -exec cp {} "$seeds/$kind/" \; 2>/dev/null
    done
fi

seeds_of() {
    case "$1" in
    unrar | rarheaders) echo rar ;;
    repair | zipengine) echo zip ;;
    mountinfo) echo mountinfo ;;
    registry) echo registry ;;
    settingsfile) echo settings ;;
    esac
}

# ---- runs -------------------------------------------------------------------------------------
mkdir -p "$build/logs" "$build/artifacts" "$build/tmp"
export TMPDIR="$build/tmp" # the targets' scratch folders
# The libraries check what malloc returns: a huge size read from a header must fail there, not here.
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

run_one() {
    local t="$1"
    local corpus="$build/corpus/$t"
    local extra=()
    mkdir -p "$corpus"
    # libarchive asks for gigabytes on the word of a header and copes when refused; only the memory
    # really used counts against it (-rss_limit_mb).
    [ "$t" = unrar ] && extra=(-malloc_limit_mb=1048576)
    # shellcheck disable=SC2086
    "$build/targets/${t}_fuzz" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$build/artifacts/$t-" "${extra[@]}" ${FUZZ_ARGS:-} \
        "$corpus" "$seeds/$(seeds_of "$t")" >"$build/logs/$t.log" 2>&1
}

declare -A pids
failed=()
started=$(date +%s)
for t in $targets; do
    if [ -z "$(seeds_of "$t")" ]; then
        echo "fuzz: no target $t (targets: $all_targets)"
        exit 2
    fi
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
        wait -n
    done
    run_one "$t" &
    pids[$t]=$!
done
for t in $targets; do
    if wait "${pids[$t]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$build/logs/$t.log" | grep -o '[0-9]*$')
        echo "fuzz: $t: ok, ${runs:-?} inputs in ${seconds} s"
    else
        failed+=("$t")
        echo "fuzz: $t: FAILED (log $build/logs/$t.log)"
        grep -E 'ERROR: |runtime error|fuzz check failed|SUMMARY|Test unit written' "$build/logs/$t.log" | head -n 12
    fi
done
echo "fuzz: ran in $(($(date +%s) - started)) s"
[ ${#failed[@]} -eq 0 ] || { echo "fuzz: findings in: ${failed[*]}"; exit 1; }
exit 0
