# Shared part of the MinGW-w64 cross toolchains (mingw-w64-x86_64.cmake,
# mingw-w64-i686.cmake): Debian's posix-thread cross compilers, the static
# libraries scripts/mingw-deps.sh builds into /opt/tarvex-mingw/<arch>, and
# wine to run what the build makes (test discovery, tests, build-time tools).
# Set TARVEX_MINGW_ARCH before including this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TARVEX_MINGW_ARCH})
set(_triplet ${TARVEX_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_triplet}-windres)
set(CMAKE_AR ${_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT TARVEX_MINGW_PREFIX)
    set(TARVEX_MINGW_PREFIX /opt/tarvex-mingw/${TARVEX_MINGW_ARCH})
endif()
# Also seen by the try_compile projects CMake makes while configuring.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVEX_MINGW_PREFIX)

# Libraries, headers and packages come only from the target's trees; programs
# (pkg-config, patch, the framework's native juceaide) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_triplet} ${TARVEX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static archives before import libraries: the module and the programs depend
# on no DLL beyond the system's own.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)

set(ENV{PKG_CONFIG_LIBDIR} "${TARVEX_MINGW_PREFIX}/lib/pkgconfig:/usr/${_triplet}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# wine runs what the build makes; the project wraps it with its own prefix
# (cmake/TarvexWine.cmake).
if(TARVEX_MINGW_ARCH STREQUAL "x86_64")
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)
endif()
