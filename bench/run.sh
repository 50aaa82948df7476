#!/usr/bin/env bash
# Compares the engine's -ADD / -EXT against Info-ZIP zip/unzip, 7-Zip and bsdtar on a generated
# corpus, and measures peak memory on one 1 GiB file.
#
#   bench/run.sh [PRESET] [WORKDIR]
#
# PRESET: small | medium (default) | many — see make-corpus.py. WORKDIR defaults to a fresh
# temporary folder (removed at the end unless KEEP=1). BIN: the build's bin folder (default
# build/bin). CORPUS_SCRIPT: make-corpus.py (default: shared/bench beside the checkout).
# SKIP_BIG=1 leaves out the 1 GiB memory run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/.." && pwd)
preset=${1:-medium}
work=${2:-$(mktemp -d)}
bin=${BIN:-$repo/build/bin}
corpus_script=${CORPUS_SCRIPT:-$repo/../shared/bench/make-corpus.py}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

cleanup() { [ "${KEEP:-0}" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

[ -f "$corpus_script" ] || { echo "make-corpus.py not found (set CORPUS_SCRIPT)" >&2; exit 1; }
mkdir -p "$work"

# The program itself when it already understands -ADD, else the bench driver with the same settings.
pick_engine() {
    local probe="$work/probe"
    mkdir -p "$probe/in" && echo probe > "$probe/in/p.txt"
    if [ -x "$bin/tarnwick" ] &&
        (cd "$probe" && timeout 20 "$bin/tarnwick" -ADD in "$probe/p.zip" >/dev/null 2>&1) &&
        unzip -tq "$probe/p.zip" >/dev/null 2>&1; then
        echo "$bin/tarnwick"
    elif [ -x "$bin/tarnwick_zipcli" ]; then
        echo "$bin/tarnwick_zipcli"
    else
        echo "neither $bin/tarnwick (with -ADD) nor $bin/tarnwick_zipcli found; build tarnwick_zipcli" >&2
        exit 1
    fi
    rm -rf "$probe"
}
engine=$(pick_engine)

# Runs a command in a folder; prints "seconds peak-kB".
measure() {
    local dir=$1; shift
    local t="$work/time.$$"
    (cd "$dir" && /usr/bin/time -f "%e %M" -o "$t" "$@" >/dev/null 2>&1) || { echo "failed: $*" >&2; exit 1; }
    cat "$t"
}

size_of() { stat -c %s "$1"; }
ratio() { python3 -c "import sys; a,b=float(sys.argv[1]),float(sys.argv[2]); print(f'{a/b:.2f}' if b else 'n/a')" "$1" "$2"; }

echo "engine: $engine"
echo "corpus: $preset in $work"
python3 "$corpus_script" "$work/corpus" "$preset" >/dev/null
input=$(du -sb "$work/corpus" | cut -f1)
echo "input: $input bytes"
echo

printf '%-28s %10s %12s %10s\n' "compress" "seconds" "bytes" "peak kB"
read -r t_ours m_ours < <(measure "$work/corpus" "$engine" -ADD '*' "$work/ours.zip")
read -r t_zip m_zip < <(measure "$work/corpus" zip -qr -6 "$work/zip.zip" .)
read -r t_7z m_7z < <(measure "$work/corpus" 7z a -tzip -mx=5 -bd "$work/7z.zip" .)
printf '%-28s %10s %12s %10s\n' "tarnwick -ADD (level 8)" "$t_ours" "$(size_of "$work/ours.zip")" "$m_ours"
printf '%-28s %10s %12s %10s\n' "zip -r -6" "$t_zip" "$(size_of "$work/zip.zip")" "$m_zip"
printf '%-28s %10s %12s %10s\n' "7z a -tzip -mx=5" "$t_7z" "$(size_of "$work/7z.zip")" "$m_7z"
echo "time ratio  ours/zip: $(ratio "$t_ours" "$t_zip")   ours/7z: $(ratio "$t_ours" "$t_7z")"
echo "size ratio  ours/zip: $(ratio "$(size_of "$work/ours.zip")" "$(size_of "$work/zip.zip")")   ours/7z: $(ratio "$(size_of "$work/ours.zip")" "$(size_of "$work/7z.zip")")"
unzip -tq "$work/ours.zip" >/dev/null
echo

printf '%-28s %10s %10s\n' "extract (same archive)" "seconds" "peak kB"
mkdir -p "$work/x-ours" "$work/x-unzip" "$work/x-bsdtar"
read -r e_ours em_ours < <(measure "$work" "$engine" -EXT "$work/zip.zip" "$work/x-ours")
read -r e_unzip em_unzip < <(measure "$work" unzip -qo "$work/zip.zip" -d "$work/x-unzip")
read -r e_bsd em_bsd < <(measure "$work/x-bsdtar" bsdtar -xf "$work/zip.zip")
printf '%-28s %10s %10s\n' "tarnwick -EXT" "$e_ours" "$em_ours"
printf '%-28s %10s %10s\n' "unzip" "$e_unzip" "$em_unzip"
printf '%-28s %10s %10s\n' "bsdtar -xf" "$e_bsd" "$em_bsd"
echo "time ratio  ours/unzip: $(ratio "$e_ours" "$e_unzip")   ours/bsdtar: $(ratio "$e_ours" "$e_bsd")"
diff -rq "$work/x-ours" "$work/x-unzip" >/dev/null && echo "extracted trees identical"
rm -rf "$work/x-ours" "$work/x-unzip" "$work/x-bsdtar" "$work/corpus"
echo

if [ "${SKIP_BIG:-0}" != 1 ]; then
    echo "peak memory on one 1 GiB file (must not grow with entry size)"
    python3 "$corpus_script" "$work/big" big >/dev/null
    read -r tb mb < <(measure "$work/big" "$engine" -ADD '*' "$work/big.zip")
    mkdir -p "$work/x-big"
    read -r teb meb < <(measure "$work" "$engine" -EXT "$work/big.zip" "$work/x-big")
    printf '%-28s %10s s %10s kB\n' "tarnwick -ADD 1 GiB" "$tb" "$mb"
    printf '%-28s %10s s %10s kB\n' "tarnwick -EXT 1 GiB" "$teb" "$meb"
    cmp -s "$work/big/"* "$work/x-big/"* 2>/dev/null || diff -rq "$work/big" "$work/x-big" >/dev/null && echo "1 GiB file round-trips"
fi
