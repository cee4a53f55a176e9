# Cross build for 64-bit Windows with Debian's mingw-w64 x86-64 compilers
# (package g++-mingw-w64-x86-64, installed by `scripts/deps.sh windows64`).
#
# The same settings as the 32-bit build (cmake/toolchains/mingw-i686.cmake):
# the posix thread model, the compiler's run-time linked statically into
# every module, the programs run under Wine in a prefix of the build
# directory's own.  The Wine prefix is a 64-bit one (WINEARCH=win64), which
# runs 64-bit programs with Debian's wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TAMSEL_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TAMSEL_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TAMSEL_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${TAMSEL_MINGW_PREFIX}-windres)
set(CMAKE_DLLTOOL ${TAMSEL_MINGW_PREFIX}-dlltool)
set(CMAKE_OBJDUMP ${TAMSEL_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TAMSEL_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")

# Debian keeps the 64-bit loader out of PATH, in /usr/lib/wine.
find_program(TAMSEL_WINE NAMES wine64 PATHS /usr/lib/wine /usr/lib/wine64 NO_DEFAULT_PATH)
find_program(TAMSEL_WINE NAMES wine64 wine)
if(TAMSEL_WINE)
  set(TAMSEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(TAMSEL_WINE_ENV --unset=DISPLAY WINEARCH=win64 WINEPREFIX=${TAMSEL_WINEPREFIX} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=C.UTF-8)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${TAMSEL_WINE_ENV} ${TAMSEL_WINE})
endif()
