#!/bin/sh
# Runs the whole test suite: installs the packages, builds from scratch where
# needed, then runs every test in the normal build, the engine tests under
# AddressSanitizer + UndefinedBehaviorSanitizer, and the two-thread tests
# under ThreadSanitizer.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh

JOBS=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

echo "== normal build"
cmake -S . -B build -G Ninja -DTARVEX_ENGINE_ONLY=OFF -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"
# The editor tests open real windows: without a display they get a virtual one.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run > /dev/null; then
    xvfb-run -a -s "-screen 0 1600x1200x24" ctest --test-dir build -j "$JOBS" --timeout 600
else
    ctest --test-dir build -j "$JOBS" --timeout 600
fi

echo "== engine under address and undefined-behaviour sanitizers"
cmake -S . -B build-asan -G Ninja -DTARVEX_ENGINE_ONLY=ON -DTARVEX_SANITIZE=address,undefined
cmake --build build-asan -j "$JOBS"
ctest --test-dir build-asan -j "$JOBS" --timeout 900 -L engine

echo "== two-thread tests under thread sanitizer"
cmake -S . -B build-tsan -G Ninja -DTARVEX_ENGINE_ONLY=ON -DTARVEX_SANITIZE=thread
cmake --build build-tsan -j "$JOBS"
ctest --test-dir build-tsan -j "$JOBS" --timeout 900 -R Threads
