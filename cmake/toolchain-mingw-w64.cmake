# Cross build for Windows x64 with Debian's MinGW-w64 toolchain (g++-mingw-w64-x86-64):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64.cmake
# The library itself links nothing of the toolchain. The test programs take the POSIX-threads
# variant of its C++ library (std::thread and std::mutex need it) and link it statically, so
# they need no DLL of the toolchain at run time.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(OUTLINE2D_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OUTLINE2D_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OUTLINE2D_MINGW}-g++-posix)
set(CMAKE_ASM_COMPILER ${OUTLINE2D_MINGW}-gcc-posix)
set(CMAKE_RC_COMPILER ${OUTLINE2D_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${OUTLINE2D_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest runs the Windows programs under Wine's 64-bit loader.
find_program(OUTLINE2D_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(OUTLINE2D_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${OUTLINE2D_WINE64})
endif()
