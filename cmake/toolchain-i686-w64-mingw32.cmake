# Cross build for 32-bit Windows with Debian's mingw-w64 (see scripts/build-windows).
set(VELMORA_MINGW_TRIPLE i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake")
