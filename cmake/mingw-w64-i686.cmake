# Windows x86 (32-bit), cross-built with MinGW-w64:
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
set(TARVEX_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/TarvexMinGW.cmake)
# SSE2 maths as on x64 and Linux: the denormal guard sets MXCSR, and x87
# arithmetic would give other samples. Hosts may call in with a stack aligned
# to 4 bytes only, so functions realign it where SSE spills need 16.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -mstackrealign")
