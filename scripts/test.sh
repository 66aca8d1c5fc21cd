#!/bin/sh
# Runs the whole test suite: installs the packages, builds from scratch where
# needed, then runs every test in the normal build, the engine and plug-in
# tests under AddressSanitizer + UndefinedBehaviorSanitizer, the two-thread
# tests (the engine's, and the processor's with the host's threads, which need
# the framework built under the sanitizer too) under ThreadSanitizer, and
# every test of the Windows x64 and x86 builds under wine.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh

JOBS=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1

# Runs a command with a display: the one given, or else an Xvfb of its own,
# which picks a free display number itself (any fixed number may be taken).
with_display() {
    if [ -n "${DISPLAY:-}" ] || ! command -v Xvfb > /dev/null; then
        "$@"
        return
    fi
    number_file=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3> "$number_file" 2> /dev/null &
    xvfb_pid=$!
    tries=0
    while [ ! -s "$number_file" ] && kill -0 "$xvfb_pid" 2> /dev/null && [ "$tries" -lt 300 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    display=$(tr -d '\n' < "$number_file")
    rm -f "$number_file"
    if [ -z "$display" ]; then
        echo "Xvfb did not start" >&2
        kill "$xvfb_pid" 2> /dev/null || true
        return 1
    fi
    result=0
    DISPLAY=":$display" "$@" || result=$?
    kill "$xvfb_pid" 2> /dev/null || true
    wait "$xvfb_pid" 2> /dev/null || true
    return $result
}

# Ends the wine programs of the project's own prefixes, and no others.
end_wine() {
    for prefix in "$@"; do
        WINEPREFIX="$PWD/$prefix/wineprefix" /usr/lib/wine/wineserver -k 2> /dev/null || true
    done
}

echo "== normal build"
cmake -S . -B build -G Ninja -DTARVEX_ENGINE_ONLY=OFF -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$JOBS"
# The editor tests open real windows: without a display they get a virtual one.
with_display ctest --test-dir build -j "$JOBS" --timeout 600

echo "== every test under address and undefined-behaviour sanitizers"
# The plug-in and editor tests load the module built with the sanitizers into
# test programs built with them.
cmake -S . -B build-asan -G Ninja -DTARVEX_ENGINE_ONLY=OFF -DTARVEX_SANITIZE=address,undefined
cmake --build build-asan -j "$JOBS"
with_display ctest --test-dir build-asan -j "$JOBS" --timeout 900

echo "== two-thread tests under thread sanitizer"
cmake -S . -B build-tsan -G Ninja -DTARVEX_ENGINE_ONLY=ON -DTARVEX_SANITIZE=thread
cmake --build build-tsan -j "$JOBS"
ctest --test-dir build-tsan -j "$JOBS" --timeout 900 -R Threads

echo "== the processor with the host's threads under thread sanitizer"
cmake -S . -B build-tsan-plugin -G Ninja -DTARVEX_ENGINE_ONLY=OFF -DTARVEX_SANITIZE=thread
cmake --build build-tsan-plugin -j "$JOBS" --target plugin_inprocess_vm_processor_threads_test
ctest --test-dir build-tsan-plugin -j "$JOBS" --timeout 900 -R '^VmProcessorThreads\.'

# The Windows builds, cross-built with MinGW-w64 and tested under wine: each
# build tree has its own wine prefix (made when it is configured) and the
# skin the native build drew. x64 and x86 build and test side by side, each
# with half the processors and its own virtual display; their output goes
# to <build>/stage.log, shown when the stage ends. Under load wine now and
# then fails to start a program at all (no output), so a test that fails is
# run again, up to three times.
windows_stage() {
    dir=$1
    toolchain=$2
    mkdir -p "$dir"
    {
        cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain.cmake" -DTARVEX_ENGINE_ONLY=OFF \
            -DTARVEX_SKIN_FROM="$PWD/build/skin"
        cmake --build "$dir" -j "$HALF_JOBS"
        export WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all
        status=0
        with_display ctest --test-dir "$dir" -j "$HALF_JOBS" --timeout 900 --repeat until-pass:3 || status=$?
        end_wine "$dir"
        exit $status
    } > "$dir/stage.log" 2>&1
}

echo "== Windows x64 and Windows x86 (MinGW-w64), tests under wine"
HALF_JOBS=$(( (JOBS + 1) / 2 ))
windows_stage build-win64 mingw-w64-x86_64 &
win64=$!
windows_stage build-win32 mingw-w64-i686 &
win32=$!
win_failed=0
wait $win64 || win_failed=1
echo "== Windows x64"
cat build-win64/stage.log
wait $win32 || win_failed=1
echo "== Windows x86"
cat build-win32/stage.log
[ "$win_failed" -eq 0 ]

echo "== the demo through the Linux, Windows x64 and Windows x86 builds"
# The three builds must render the same samples, byte for byte.
env -u DISPLAY WINEPREFIX="$PWD/build-win64/wineprefix" WINEDEBUG=-all WINE=/usr/lib/wine/wine64 \
    ./scripts/demo_compare.sh build build-win64
env -u DISPLAY WINEPREFIX="$PWD/build-win32/wineprefix" WINEDEBUG=-all WINE=/usr/lib/wine/wine \
    ./scripts/demo_compare.sh build build-win32
end_wine build-win64 build-win32
