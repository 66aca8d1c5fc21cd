#!/bin/sh
# Renders the demo (the generated programme with 50 Hz hum and buzz, set as
# scripts/run.sh sets it) through each given build's own host and
# "Tarvex 6.vst3", and fails unless every output is byte-identical.
# Usage: scripts/demo_compare.sh BUILD_DIR... (a Windows build's host, a
# .exe, runs through wine: $WINE, default "wine").
set -eu
[ $# -ge 2 ] || { echo "usage: $0 BUILD_DIR BUILD_DIR..." >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT INT TERM
first=""
firstBuild=""
status=0
n=0
for build in "$@"; do
    n=$((n + 1))
    bundle="$build/VST3/Tarvex 6.vst3"
    if [ -x "$build/tools/host/tarvex_host" ]; then
        set -- "$build/tools/host/tarvex_host"
        wav="$out/demo$n.wav"
    elif [ -f "$build/tools/host/tarvex_host.exe" ]; then
        set -- ${WINE:-wine} "$build/tools/host/tarvex_host.exe"
        # Wine maps the Unix root to drive Z:.
        wav="Z:$(echo "$out/demo$n.wav" | tr / '\\')"
        bundle="Z:$(echo "$bundle" | tr / '\\')"
    else
        echo "demo: no tarvex_host in $build/tools/host" >&2
        exit 2
    fi
    "$@" "$bundle" --mains 50 --seconds 10 \
        --param "Hum freq=50" --param "Buzz freq=50" --param "Buzz enable=On" \
        --out "$wav" > "$out/log$n.txt" 2>&1 || { cat "$out/log$n.txt" >&2; exit 1; }
    hash=$(sha256sum "$out/demo$n.wav" | cut -d' ' -f1)
    echo "demo: $build: $hash"
    if [ -z "$first" ]; then
        first=$hash
        firstBuild=$build
    elif [ "$hash" != "$first" ]; then
        echo "demo: $build renders other samples than $firstBuild" >&2
        status=1
    fi
done
[ $status -eq 0 ] && echo "demo: all $n builds render identical output"
exit $status
