#!/usr/bin/env bash
# One entry point: "./tarnwick.sh run [args]" sets up, builds and starts Tarnwick;
# "./tarnwick.sh test" sets up, builds and runs every test.
# The build happens in the checkout, but the program runs in the caller's folder, so relative
# arguments ("./tarnwick.sh run backup.zip") mean what they mean where the command was typed.
# TARNWICK_NO_BUILD=1 skips setup and build (the program already built is started as it is).
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A relative build folder is taken from the checkout.
BUILD_DIR=${TARNWICK_BUILD_DIR:-build}
case "$BUILD_DIR" in
  /*) ;;
  *) BUILD_DIR="$ROOT/$BUILD_DIR" ;;
esac
JOBS=${JOBS:-$(nproc)}

build() {
  if [ "${TARNWICK_NO_BUILD:-}" = 1 ]; then
    return
  fi
  (
    cd "$ROOT"
    ./scripts/setup
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
    cmake --build "$BUILD_DIR" -j "$JOBS"
  )
}

case "${1:-}" in
  run)
    shift
    build
    exec "$BUILD_DIR/bin/tarnwick" "$@"
    ;;
  test)
    build
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
    ;;
  build)
    build
    ;;
  *)
    echo "usage: $0 run [arguments] | test | build" >&2
    exit 2
    ;;
esac
