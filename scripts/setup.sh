#!/bin/sh
# Installs every Debian package the build, the tests, the benchmarks and the
# table generators need. Safe to run more than once; needs root (or sudo).
set -eu

PACKAGES="
  build-essential g++ cmake ninja-build pkg-config patch
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libfftw3-dev
  python3 python3-numpy python3-scipy
  juce-modules-source
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev
  libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev
  libgl-dev libpng-dev libjpeg-dev zlib1g-dev libflac-dev libvorbis-dev
  libcurl4-gnutls-dev libgtk-3-dev libwebkit2gtk-4.0-dev
  xvfb xauth locales libxtst6
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix libz-mingw-w64-dev
  wine64 wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 dpkg-dev
"

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

# wine32 and its OpenGL libraries are i386 packages (the Windows x86 build
# runs under them).
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi

if [ -n "$missing" ]; then
    echo "setup: installing$missing"
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get -o DPkg::Lock::Timeout=900 update -qq
    $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends $missing
else
    echo "setup: all packages present"
fi

# A comma-decimal locale, for the tests that prove number text ignores the
# process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    echo "setup: generating de_DE.UTF-8"
    if [ -f /etc/locale.gen ] && grep -q 'de_DE.UTF-8 UTF-8' /etc/locale.gen; then
        $SUDO sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    else
        echo "de_DE.UTF-8 UTF-8" | $SUDO tee -a /etc/locale.gen > /dev/null
    fi
    $SUDO locale-gen > /dev/null
fi

# The static MinGW libraries of the Windows builds, built once.
"$(dirname "$0")/mingw-deps.sh"
