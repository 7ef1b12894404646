#!/usr/bin/env bash
# Installs what the tests need, builds everything into build/ and runs the
# tests.
#
#   scripts/test.sh --sanitize [ctest arguments]
# builds into build-asan/ with AddressSanitizer and UndefinedBehaviorSanitizer
# instead and runs the tests there; the first report of either ends the test
# program that made it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ "${1:-}" != "--sanitize" ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)"
  cd build
  ctest --output-on-failure -j"$(nproc)" "$@"
  exit
fi
shift
# The instrumented code takes about four times as long to compile at -O2
# with full debug information; -O1 with line tables only (-g1) still gives
# every report its file and line, at half that. The benchmarks are left out.
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DTANDEMIX_SANITIZE=ON -DTANDEMIX_BENCH=OFF >/dev/null
cmake --build build-asan -j"$(nproc)"
cd build-asan
# Memory errors and undefined behaviour stop a test program at the first
# report; leaks are not looked for. The worker program the batches start is
# instrumented too and inherits these; ffmpeg and the other tools are not.
export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --output-on-failure -j"$(nproc)" "$@"
