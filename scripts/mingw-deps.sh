#!/bin/sh
# Builds the static MinGW-w64 libraries the Windows builds need and Debian
# does not package for MinGW (FFTW single precision, libjpeg-turbo, libpng,
# expat), for x86_64 and i686, from Debian's own source packages. Each
# architecture goes to its own prefix, /opt/tarvex-mingw/<arch>, with a stamp:
# a second run with the same recipe does nothing. Called by scripts/setup.sh
# (as root, or through sudo) after the cross compilers are installed.
set -eu

ROOT=${TARVEX_MINGW_ROOT:-/opt/tarvex-mingw}
# Bump when a library's build options change, so every prefix is rebuilt.
RECIPE="tarvex-mingw-deps 1"
ARCHES="x86_64 i686"
# The Debian binary packages whose source packages are built here.
BINARIES="libfftw3-dev libjpeg62-turbo-dev libpng-dev libexpat1-dev"

if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi

up_to_date() {
    [ -f "$ROOT/$1/.stamp" ] && [ "$(cat "$ROOT/$1/.stamp")" = "$RECIPE" ]
}

todo=""
for arch in $ARCHES; do
    up_to_date "$arch" || todo="$todo $arch"
done
if [ -z "$todo" ]; then
    echo "setup: MinGW libraries present in $ROOT"
    exit 0
fi

if [ -n "$SUDO" ]; then
    # Everything below writes under $ROOT: run as root once.
    exec $SUDO env TARVEX_MINGW_ROOT="$ROOT" "$0" "$@"
fi

NPROC=$(nproc)
SRC="$ROOT/src"
WORK="$ROOT/build"
APT="apt-get -o DPkg::Lock::Timeout=900 -o Acquire::Retries=3 -o APT::Sandbox::User=root"

# --- Sources: Debian's source packages, the version of the binary package the
# archive serves, or the newest served source when that one is gone (a
# security update's source can lag behind its binary).
fetch_sources() {
    mkdir -p "$SRC"
    cd "$SRC"
    need=""
    for bin in $BINARIES; do
        [ -f "$SRC/$bin.dir" ] || need="$need $bin"
    done
    [ -z "$need" ] && return 0

    list=/etc/apt/sources.list.d/tarvex-deb-src.sources
    trap 'rm -f "$list"' EXIT INT TERM
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -n 's/^Types:.*/Types: deb-src/; /^\(Types\|URIs\|Suites\|Components\|Signed-By\):/p; /^$/p' \
            /etc/apt/sources.list.d/debian.sources > "$list"
    else
        grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' \
            > /etc/apt/sources.list.d/tarvex-deb-src.list
        list=/etc/apt/sources.list.d/tarvex-deb-src.list
        trap 'rm -f "$list"' EXIT INT TERM
    fi
    $APT update -qq
    for bin in $need; do
        srcpkg=$(apt-cache show --no-all-versions "$bin" | sed -n 's/^Source: *\([^ ]*\).*/\1/p' | head -n 1)
        version=$(apt-cache show --no-all-versions "$bin" | sed -n 's/^Version: *//p' | head -n 1)
        [ -n "$srcpkg" ] || srcpkg=$bin
        # Source: may carry its own version in brackets; the binary's is the one
        # wanted.
        if ! $APT source --download-only -qq "$srcpkg=$version" > /dev/null 2>&1; then
            got=""
            for v in $(apt-cache showsrc "$srcpkg" | sed -n 's/^Version: *//p' | sort -u -r -V); do
                [ "$v" = "$version" ] && continue
                if $APT source --download-only -qq "$srcpkg=$v" > /dev/null 2>&1; then
                    got=$v
                    break
                fi
            done
            [ -n "$got" ] || { echo "setup: no source of $srcpkg is served"; exit 1; }
            echo "setup: source $srcpkg $version is not served; using $got"
        fi
        dsc=$(ls -t "$SRC"/"$srcpkg"_*.dsc | head -n 1)
        [ -f "$dsc" ] || { echo "setup: no source of $srcpkg downloaded"; exit 1; }
        dir="$SRC/$(basename "$dsc" .dsc)"
        rm -rf "$dir"
        dpkg-source --no-check -x "$dsc" "$dir" > /dev/null
        echo "$dir" > "$SRC/$bin.dir"
    done
    rm -f "$list"
    trap - EXIT INT TERM
    $APT update -qq
}

srcdir() { cat "$SRC/$1.dir"; }

# --- One library for one architecture. Explicit flags: nothing tuned for the
# build machine's own processor.
arch_cflags() {
    case "$1" in
        x86_64) echo "-O2 -g0" ;;
        i686) echo "-O2 -g0 -msse2 -mfpmath=sse -mstackrealign" ;;
    esac
}

build_fftw() {
    arch=$1; prefix="$ROOT/$arch"; b="$WORK/$arch/fftw"
    rm -rf "$b"; mkdir -p "$b"; cd "$b"
    "$(srcdir libfftw3-dev)/configure" --host="$arch-w64-mingw32" --prefix="$prefix" \
        --enable-float --enable-sse2 --disable-fortran --enable-static --disable-shared \
        --disable-threads --with-our-malloc --disable-doc \
        CFLAGS="$(arch_cflags "$arch") -fomit-frame-pointer -fno-strict-aliasing" > configure.log 2>&1
    make -j"$2" > make.log 2>&1
    make install > install.log 2>&1
}

build_jpeg() {
    arch=$1; prefix="$ROOT/$arch"; b="$WORK/$arch/jpeg"; s="$(srcdir libjpeg62-turbo-dev)"
    rm -rf "$b"; mkdir -p "$b"; cd "$b"
    cmake -S "$s" -B . -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="$arch" \
        -DCMAKE_C_COMPILER="$arch-w64-mingw32-gcc-posix" -DCMAKE_RC_COMPILER="$arch-w64-mingw32-windres" \
        -DCMAKE_C_FLAGS_RELEASE="$(arch_cflags "$arch") -DNDEBUG" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF \
        > configure.log 2>&1
    ninja -j"$2" install > make.log 2>&1
    # The framework's JPEG loader uses the library's internal header too.
    cp "$s/jpegint.h" "$prefix/include/"
}

build_png() {
    arch=$1; prefix="$ROOT/$arch"; b="$WORK/$arch/png"
    rm -rf "$b"; mkdir -p "$b"; cd "$b"
    "$(srcdir libpng-dev)/configure" --host="$arch-w64-mingw32" --prefix="$prefix" \
        --enable-static --disable-shared CFLAGS="$(arch_cflags "$arch")" > configure.log 2>&1
    make -j"$2" > make.log 2>&1
    make install > install.log 2>&1
}

build_expat() {
    arch=$1; prefix="$ROOT/$arch"; b="$WORK/$arch/expat"; s="$(srcdir libexpat1-dev)"
    rm -rf "$b"; mkdir -p "$b"; cd "$b"
    # Debian's expat source keeps the library under expat/, without a
    # generated configure script.
    [ -f "$s/CMakeLists.txt" ] || s="$s/expat"
    cmake -S "$s" -B . -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="$arch" \
        -DCMAKE_C_COMPILER="$arch-w64-mingw32-gcc-posix" -DCMAKE_RC_COMPILER="$arch-w64-mingw32-windres" \
        -DCMAKE_C_FLAGS_RELEASE="$(arch_cflags "$arch") -DNDEBUG" \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
        -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
        -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF \
        > configure.log 2>&1
    # The security fixes test XML_DTD for 1, which the CMake-generated
    # configuration header defines empty.
    sed -i 's/^#define XML_DTD$/#define XML_DTD 1/; s/^#define XML_GE$/#define XML_GE 1/' expat_config.h
    ninja -j"$2" install > make.log 2>&1
    # Only the static library exists: users must not look for DLL imports.
    sed -i 's/^Cflags: \(.*\)$/Cflags: \1 -DXML_STATIC/' "$prefix/lib/pkgconfig/expat.pc"
}

# --- Run: both architectures at once, FFTW (the long one) beside the other
# three in turn.
fetch_sources

jobs=$(( NPROC / 4 )); [ "$jobs" -ge 2 ] || jobs=2
# One library, unless this recipe already built it for this architecture.
build_once() {
    [ "$(cat "$ROOT/$2/.stamp-$1" 2> /dev/null)" = "$RECIPE" ] && return 0
    build_$1 "$2" "$3" || { echo "setup: $1 for $2 failed, see $WORK/$2/$1"; return 1; }
    echo "$RECIPE" > "$ROOT/$2/.stamp-$1"
}

pids=""
for arch in $todo; do
    mkdir -p "$ROOT/$arch" "$WORK/$arch"
    build_once fftw "$arch" "$jobs" &
    pids="$pids $!"
    ( for lib in jpeg png expat; do
          build_once $lib "$arch" "$jobs" || exit 1
      done ) &
    pids="$pids $!"
done
failed=0
for pid in $pids; do
    wait "$pid" || failed=1
done
[ "$failed" -eq 0 ] || exit 1

for arch in $todo; do
    versions=""
    for bin in $BINARIES; do
        versions="$versions $(basename "$(srcdir "$bin")")"
    done
    echo "Built from Debian source packages:$versions" > "$ROOT/$arch/VERSIONS"
    echo "$RECIPE" > "$ROOT/$arch/.stamp"
    rm -rf "${WORK:?}/$arch"
    echo "setup: MinGW libraries for $arch in $ROOT/$arch ($versions )"
done
