# Cross build for 64-bit Windows with Debian's MinGW-w64 compilers.
#
# The -posix compilers are the ones whose libstdc++ has std::thread and the
# other C++11 threading parts.  Everything is linked statically, so the one
# cnfconv.exe needs no DLL beside it.  Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CNFCONV_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CNFCONV_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CNFCONV_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CNFCONV_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CNFCONV_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Debian 12 has `wine` (which picks the 64-bit loader for a 64-bit program);
# some installs only have `wine64`.
find_program(CNFCONV_WINE NAMES wine wine64 PATHS /usr/lib/wine)
if(CNFCONV_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CNFCONV_WINE})
endif()
