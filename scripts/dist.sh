#!/bin/sh
# Builds the deliverable into dist/ (Release, stripped):
#   dist/Tarvex 6.vst3   one bundle with Contents/x86_64-win, Contents/x86-win
#                        and Contents/x86_64-linux
#   dist/gui/            the editor's skin for the machine-wide gui folder,
#                        drawn once by the native (Linux) skin generator and
#                        the same for every target
# The build trees are build-dist-linux, build-dist-win64 and build-dist-win32.
set -eu
cd "$(dirname "$0")/.."

./scripts/setup.sh

JOBS=$(nproc)
bundle="Tarvex 6.vst3"

configure() {
    dir=$1
    shift
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEX_ENGINE_ONLY=OFF -DTARVEX_BENCH=OFF "$@"
}

echo "== Linux module and the skin"
configure build-dist-linux
cmake --build build-dist-linux -j "$JOBS" --target tarvex_plugin_VST3 tarvex_skin
echo "== Windows x64 module"
configure build-dist-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
cmake --build build-dist-win64 -j "$JOBS" --target tarvex_plugin_VST3
echo "== Windows x86 module"
configure build-dist-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
cmake --build build-dist-win32 -j "$JOBS" --target tarvex_plugin_VST3

rm -rf dist
mkdir -p "dist/$bundle/Contents" dist/gui
cp -R "build-dist-linux/VST3/$bundle/." "dist/$bundle/"
for arch in x86_64-win x86-win; do
    case $arch in
        x86_64-win) dir=build-dist-win64; strip=x86_64-w64-mingw32-strip ;;
        x86-win) dir=build-dist-win32; strip=i686-w64-mingw32-strip ;;
    esac
    rm -rf "dist/$bundle/Contents/$arch"
    cp -R "$dir/VST3/$bundle/Contents/$arch" "dist/$bundle/Contents/"
    $strip --strip-unneeded "dist/$bundle/Contents/$arch/$bundle"
done
strip --strip-unneeded "dist/$bundle"/Contents/x86_64-linux/*.so
cp build-dist-linux/skin/*.png dist/gui/

echo "dist/ holds:"
find dist -type f | sort
