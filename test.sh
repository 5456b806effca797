#!/usr/bin/env bash
# Installs what the build needs, builds, and runs every test.
#   ./test.sh            normal build, all tests
#   ./test.sh --asan     AddressSanitizer + UBSan build, all tests
#   ./test.sh --tsan     ThreadSanitizer build, all tests
#   ./test.sh --fuzz [S] build the fuzz targets with clang and run each for S seconds (60)
#   ./test.sh -L base    pass further arguments to ctest (e.g. one label)
set -euo pipefail
source "$(dirname "$0")/scripts/common.sh"
cd "$VEXA3_ROOT"

mode=normal
fuzz_seconds=60
ctest_args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --asan) mode=asan ;;
    --tsan) mode=tsan ;;
    --fuzz) mode=fuzz; if [[ "${2:-}" =~ ^[0-9]+$ ]]; then fuzz_seconds=$2; shift; fi ;;
    *) ctest_args+=("$1") ;;
  esac
  shift
done

pkg_files=(scripts/packages.txt)
[ "$mode" = fuzz ] && pkg_files+=(scripts/packages-fuzz.txt)
vexa3_install_packages "${pkg_files[@]}"
vexa3_ensure_locale ru_RU.UTF-8

case "$mode" in
  normal) build=build; vexa3_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
  asan) build=build-asan; vexa3_build "$build" -DCMAKE_BUILD_TYPE=Debug -DVEXA3_ASAN=ON -DVEXA3_BENCH=OFF ;;
  tsan) build=build-tsan; vexa3_build "$build" -DCMAKE_BUILD_TYPE=Debug -DVEXA3_TSAN=ON -DVEXA3_BENCH=OFF ;;
  fuzz)
    build=build-fuzz
    CC=clang CXX=clang++ vexa3_build "$build" -DCMAKE_BUILD_TYPE=Debug -DVEXA3_FUZZ=ON \
      -DVEXA3_TESTS=OFF -DVEXA3_BENCH=OFF
    status=0
    for f in "$build"/fuzz/fuzz_*; do
      { [ -f "$f" ] && [ -x "$f" ]; } || continue
      name=$(basename "$f")
      corpus="$build/corpus/$name"; mkdir -p "$corpus"
      seeds="fuzz/corpus/${name#fuzz_}"
      vexa3_log "fuzzing $name for ${fuzz_seconds}s"
      args=("$corpus"); [ -d "$seeds" ] && args+=("$seeds")
      "$f" -max_total_time="$fuzz_seconds" -rss_limit_mb=4096 "${args[@]}" || status=1
    done
    exit $status ;;
esac

if [ -f scripts/pg.sh ]; then
  source scripts/pg.sh
  vexa3_pg_start "$build/pg"
  trap vexa3_pg_stop EXIT
fi

vexa3_log "running tests"
# Each test program chooses its platform: offscreen for pure logic, an X server of its own
# with a window manager for the programs that show windows.
unset QT_QPA_PLATFORM
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$(nproc)" "${ctest_args[@]}"
