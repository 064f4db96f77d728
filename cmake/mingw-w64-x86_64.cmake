# Cross build for Windows x86-64 with Debian's mingw-w64, posix thread model (std::thread and
# GoogleTest's threading need it). Installed with the package, for a host's own cross build
# (-DCMAKE_TOOLCHAIN_FILE=<prefix>/lib/cmake/ZelkClient/mingw-w64-x86_64.cmake
# -DCMAKE_PREFIX_PATH=<prefix>). Cache variables it reads:
#   ZELK_WINE_LOADER        the wine64 loader, the emulator that runs the cross-built programs
#                           (add_test, the test programs): by default wine64 on the PATH, else
#                           in the folder Debian's wine64 package puts it in
#   ZELK_MINGW_DEPS_PREFIX  where cross-built dependencies are installed (this project's JsonCpp;
#                           scripts/test-windows passes both)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELK_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELK_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELK_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELK_MINGW_TRIPLET}-windres)

# try_compile projects see the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELK_MINGW_DEPS_PREFIX ZELK_WINE_LOADER CMAKE_PREFIX_PATH)

# Libraries and headers only from the mingw sysroot and our own cross-built dependencies, never
# the host's; programs (the tools that run during the build) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${ZELK_MINGW_TRIPLET})
if(ZELK_MINGW_DEPS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZELK_MINGW_DEPS_PREFIX})
endif()
# A consuming project's prefixes (the installed package) are roots too, so that find_package
# searches the prefix that CMAKE_PREFIX_PATH names.
list(APPEND CMAKE_FIND_ROOT_PATH ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ZELK_WINE_LOADER NAMES wine64 PATHS /usr/lib/wine /usr/lib/x86_64-linux-gnu/wine
  DOC "the wine64 loader, which runs the cross-built programs")
if(ZELK_WINE_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELK_WINE_LOADER})
endif()
