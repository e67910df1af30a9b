# What the mingw-w64 toolchain files share. The including file sets
# VELMORA_MINGW_TRIPLE (x86_64-w64-mingw32 or i686-w64-mingw32) first.
#
# This file is read twice: as part of the toolchain, and again as the
# user make rules override, because only the latter comes after CMake's
# Windows-GNU platform rules, which would put .dll.a before .a.
if(CMAKE_PARENT_LIST_FILE MATCHES "Information\\.cmake$")
  # Import libraries would make the programs need DLLs beside them: every
  # library found by name (pkg-config's -l flags too) is the static archive.
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  return()
endif()

if(NOT VELMORA_MINGW_TRIPLE)
  message(FATAL_ERROR "Include toolchain-mingw-common.cmake from a toolchain-TRIPLE.cmake file")
endif()
set(_triple ${VELMORA_MINGW_TRIPLE})
get_filename_component(_velmora_source "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(CMAKE_SYSTEM_NAME Windows)
if(_triple MATCHES "^x86_64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
else()
  set(CMAKE_SYSTEM_PROCESSOR x86)
endif()

# The posix flavour of the compilers: std::thread and std::mutex need it.
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

# Where scripts/windows-deps installed this triple's libraries. The default
# is the one that script uses, relative to the sources rather than to the
# build folder, so every build folder finds the same deps.
set(VELMORA_WINDOWS_DEPS "${_velmora_source}/build-windows/deps/${_triple}"
    CACHE PATH "Prefix of the Windows libraries built by scripts/windows-deps")
# try_compile projects read this file again without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELMORA_WINDOWS_DEPS)
if(NOT IS_DIRECTORY "${VELMORA_WINDOWS_DEPS}")
  message(WARNING "VELMORA_WINDOWS_DEPS=${VELMORA_WINDOWS_DEPS} does not exist: "
                  "run scripts/windows-deps ${_triple} ${VELMORA_WINDOWS_DEPS}")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} "${VELMORA_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_FILE}")
# FindZLIB would otherwise take libz.dll.a from libz-mingw-w64-dev.
set(ZLIB_USE_STATIC_LIBS ON)

# The host's pkg-config, but with the target's .pc files only. The
# environment set here lasts for the configure run, which reads this file
# again whenever it starts.
set(ENV{PKG_CONFIG_LIBDIR} "${VELMORA_WINDOWS_DEPS}/lib/pkgconfig:/usr/${_triple}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
unset(ENV{PKG_CONFIG_SYSROOT_DIR})
# A static link needs the private libraries too (minizip's -lz).
set(PKG_CONFIG_ARGN --static)

# Nothing but Windows' own DLLs beside each .exe: libgcc, libstdc++ and
# winpthread go into it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Test programs (gtest_discover_tests, add_test) run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR "${_velmora_source}/scripts/wine-run")

unset(_triple)
unset(_velmora_source)
