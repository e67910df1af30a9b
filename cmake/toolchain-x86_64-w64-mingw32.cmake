# Cross build for 64-bit Windows with Debian's mingw-w64 (see scripts/build-windows).
set(VELMORA_MINGW_TRIPLE x86_64-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake")
