# Windows x64, cross-built with MinGW-w64:
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(TARVEX_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/TarvexMinGW.cmake)
