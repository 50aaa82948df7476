#!/usr/bin/env bash
# "./tarnwick.sh run" starts the program in the caller's folder with the arguments unchanged, wherever
# it is called from; a relative build folder is taken from the checkout. A stand-in program that
# reports its folder and arguments takes the built program's place (TARNWICK_NO_BUILD skips the build).
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/build/bin" "$work/caller/sub"
printf '#!/bin/sh\npwd\nfor a in "$@"; do echo "arg:$a"; done\n' >"$work/build/bin/tarnwick"
chmod +x "$work/build/bin/tarnwick"

fail=0
expect() { # what, expected, actual
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}

expected="$work/caller/sub
arg:backup.zip
arg:two words"

# Called by a relative path from another folder, with an absolute build folder.
actual=$(cd "$work/caller/sub" && TARNWICK_NO_BUILD=1 TARNWICK_BUILD_DIR="$work/build" \
  "$(realpath --relative-to="$work/caller/sub" "$script")" run backup.zip "two words")
expect "relative script path" "$expected" "$actual"

# A copy of the script in another checkout, with the default build folder below it: the build
# folder is found beside the script, the program still runs in the caller's folder.
cp "$script" "$work/tarnwick.sh"
actual=$(cd "$work/caller/sub" && TARNWICK_NO_BUILD=1 "$work/tarnwick.sh" run backup.zip "two words")
expect "default build folder" "$expected" "$actual"

exit $fail
