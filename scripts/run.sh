#!/bin/sh
# Installs the packages, builds the plug-in and the project's own host,
# installs "Tarvex 6.vst3" into ~/.vst3, and renders the demo through it: a
# generated programme with 50 Hz hum and buzz, written to build/demo_in.wav
# and, processed, to build/demo_out.wav, with the hum level before and after.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -G Ninja
cmake --build build -j "$(nproc)" --target tarvex_plugin_VST3 tarvex_host

bundle="Tarvex 6.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$bundle"
cp -R "build/VST3/$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/$bundle"

build/tools/host/tarvex_host "$HOME/.vst3/$bundle" --describe
build/tools/host/tarvex_host "$HOME/.vst3/$bundle" --mains 50 --seconds 10 \
    --save-input build/demo_in.wav --out build/demo_out.wav
