#!/usr/bin/env bash
# One entry point: "./tarnwick.sh run [args]" sets up, builds and starts Tarnwick;
# "./tarnwick.sh test" sets up, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")"

BUILD_DIR=${TARNWICK_BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}

build() {
  ./scripts/setup
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} >/dev/null
  cmake --build "$BUILD_DIR" -j "$JOBS"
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
