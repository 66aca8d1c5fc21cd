#!/bin/sh
# Installs the packages, builds the plug-in (Release) and the project's own
# host, installs "Tarvex 6.vst3" (its module stripped; the debug info stays in
# build/debug for crash reports) into ~/.vst3 and the skin the build draws
# into the machine-wide gui folder (root or sudo), and renders the demo
# through it: a generated programme with 50 Hz hum and buzz, written to
# build/demo_in.wav and, processed, to build/demo_out.wav, with the hum level
# before and after.
# The plug-in is set as for 50 Hz mains: hum and buzz filters at 50 Hz, buzz on.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh
cmake -S . -B build -G Ninja -DTARVEX_ENGINE_ONLY=OFF -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)" --target tarvex_plugin_VST3 tarvex_host tarvex_skin

bundle="Tarvex 6.vst3"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/$bundle"
cp -R "build/VST3/$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/$bundle"

# The editor reads its skin images from here; replaced whole so no stale
# image stays behind.
gui="/opt/Velmar/Tarvex 6/gui"
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO rm -rf "$gui"
$SUDO mkdir -p "$gui"
$SUDO cp build/skin/*.png "$gui/"
echo "installed the skin into $gui"

build/tools/host/tarvex_host "$HOME/.vst3/$bundle" --describe
build/tools/host/tarvex_host "$HOME/.vst3/$bundle" --mains 50 --seconds 10 \
    --param "Hum freq=50" --param "Buzz freq=50" --param "Buzz enable=On" \
    --save-input build/demo_in.wav --out build/demo_out.wav
