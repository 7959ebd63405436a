# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# Debian ships each compiler in two thread models. The default here is the
# win32 one: the library starts no threads, and that runtime has no
# winpthread at all, so nvorient.dll needs nothing but KERNEL32 and msvcrt.
# -DNVORIENT_MINGW_THREADS=posix selects the other (its winpthread is then
# linked in statically as well).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NVORIENT_MINGW_THREADS win32 CACHE STRING "Thread model of the mingw-w64 compiler: win32 or posix")
set_property(CACHE NVORIENT_MINGW_THREADS PROPERTY STRINGS win32 posix)

set(_mingw x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${_mingw}-gcc-${NVORIENT_MINGW_THREADS} ${_mingw}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${_mingw}-g++-${NVORIENT_MINGW_THREADS} ${_mingw}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${_mingw}-windres)
find_program(CMAKE_AR NAMES ${_mingw}-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${_mingw}-ranlib REQUIRED)
find_program(CMAKE_OBJDUMP NAMES ${_mingw}-objdump)

# Headers and libraries come from the mingw-w64 sysroot only; programs (the
# build tools) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here run under Wine when CMake or CTest need to run them.
find_program(NVORIENT_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(NVORIENT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NVORIENT_WINE})
endif()
