#!/usr/bin/env bash
# The installed program (tree made by `installtest.py install`), started through a symbolic link in
# another folder, on a private X server: it must find its companion files in TREE/lib/tarnwick.
#   rar  `tarnwick x.rar`: the folder is typed into the picker; the files that come out must be those
#        bsdtar extracts from the same archive (only the installed libunrar.so can extract it)
#   sfx  `tarnwick x.zip`, Action > Make SFX File, OK: the self-extractor that comes out must begin with
#        the installed sfx32.bin and unpack the archive's files
# Usage: installed_window.sh GROUP TREE FIXTURES_DIR SCREENSHOT.png
# Exit 77 (skipped) when a tool or the fixtures are missing.
set -u
group=$1
tree=$(cd "$2" && pwd) || exit 1
fixtures=$3
screenshot=$4
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/xvfb-lib.sh"

e2e_require_tools Xvfb xdotool python3 cmp
have_import=0
command -v import >/dev/null 2>&1 && have_import=1

e2e_setup
fail() {
  echo "FAIL: $*"
  [ "$have_import" -eq 1 ] && import -window root "$screenshot" 2>/dev/null && echo "screenshot: $screenshot"
  echo "--- tarnwick:"; cat "$work/app.log" 2>/dev/null
  exit 1
}

[ -x "$tree/bin/tarnwick" ] || fail "no installed program in $tree/bin"
for f in "$tree"/bin/*; do
  [ "$(basename "$f")" = tarnwick ] || fail "$f lies beside the installed program: the lookup below would not be tested"
done
# Started through a link elsewhere: the program finds its folder from the file itself.
mkdir -p "$work/elsewhere" "$work/in" "$work/out" "$work/home"
ln -s "$tree/bin/tarnwick" "$work/elsewhere/tarnwick"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"

# Waits (bounded) until the command "$@" succeeds while the program runs.
wait_until() {
  local _
  for _ in $(seq 1 300); do
    "$@" && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# Puts the keyboard on WINDOW and waits until it has it.
focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null || xdotool windowfocus "$1"
}

case "$group" in
rar)
  e2e_require_tools bsdtar
  archive="$fixtures/rar/rar5-multiple-files.rar"
  [ -f "$archive" ] || { echo "SKIP: $archive is missing"; exit 77; }
  cp "$archive" "$work/in/three.rar"
  mkdir -p "$work/expected"
  bsdtar -xf "$work/in/three.rar" -C "$work/expected" || fail "bsdtar cannot extract the fixture"

  e2e_start_xvfb
  (cd "$work/in" && exec "$work/elsewhere/tarnwick" three.rar) >"$work/app.log" 2>&1 &
  app_pid=$!
  e2e_track "$app_pid"
  picker=$(e2e_wait_window "$app_pid" '^Please specify directory to UnRar$') ||
    fail "no folder picker: the program did not find libunrar.so in $tree/lib/tarnwick"
  focus "$picker"
  xdotool key --window "$picker" ctrl+a
  xdotool type --delay 5 "$work/out"
  xdotool key Return

  same_files() { diff -r "$work/expected" "$work/out" >/dev/null 2>&1; }
  wait_until same_files || fail "the extracted files differ from bsdtar's: $(diff -r "$work/expected" "$work/out" 2>&1)"
  echo "ok   the installed program extracted $(ls "$work/out" | wc -l) files with the installed libunrar.so"
  ;;
sfx)
  python3 -c 'import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("notes.txt", "Shopping list\n" * 50)
    z.writestr("docs/readme.txt", "Read me\n")' "$work/in/data.zip"

  e2e_start_xvfb
  (cd "$work/in" && exec "$work/elsewhere/tarnwick" data.zip) >"$work/app.log" 2>&1 &
  app_pid=$!
  e2e_track "$app_pid"
  window=$(e2e_wait_window "$app_pid" '^Tarnwick 1\.5$') || fail "no window titled 'Tarnwick 1.5'"
  focus "$window"
  # Action > Make SFX File, by the menu's keys.
  xdotool key --window "$window" alt+a
  sleep 0.3
  xdotool key m
  dialog=$(e2e_wait_window "$app_pid" '^SFX Extractor $') || fail "the SFX Extractor dialog did not open"
  focus "$dialog"
  # The quick mode is on: from its check box the next field is the output's name, then "OK".
  xdotool key Tab ctrl+a
  xdotool type --delay 5 "$work/out/made.bin"
  xdotool key Tab space

  made="$work/out/made.bin"
  wait_until test -s "$made" || fail "no self-extractor was made: is sfx32.bin found in $tree/lib/tarnwick?"
  module="$tree/lib/tarnwick/sfx32.bin"
  size=$(stat -c %s "$module")
  cmp -n "$size" "$module" "$made" >/dev/null || fail "the self-extractor does not begin with the installed sfx32.bin"
  chmod +x "$made"
  "$made" -d "$work/unpacked" -y >"$work/sfx.log" 2>&1 || { cat "$work/sfx.log"; fail "the self-extractor failed"; }
  mkdir -p "$work/expected"
  python3 -c 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])' "$work/in/data.zip" "$work/expected"
  diff -r "$work/expected" "$work/unpacked" || fail "the self-extractor unpacked other files than the archive holds"
  echo "ok   the installed program made a self-extractor from the installed sfx32.bin, and it unpacks"
  ;;
*)
  echo "unknown group $group"; exit 2 ;;
esac
exit 0
