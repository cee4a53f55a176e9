# What both Windows cross builds share (cmake/toolchains/mingw-i686.cmake and
# mingw-x86_64.cmake include this after setting CMAKE_SYSTEM_PROCESSOR,
# TAMSEL_MINGW_PREFIX and, for a loader other than `wine` in PATH,
# TAMSEL_WINE_NAMES, TAMSEL_WINE_PATHS and TAMSEL_WINE_ARCH).
#
# The posix thread model is used because the memory manager and the tests need
# std::mutex and std::thread.  Every module links the compiler's run-time
# statically (libgcc, libstdc++, winpthread), so the DLLs and programs need no
# DLL beyond the system's own and each other.  Programs run under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR; the prefix lives in the build directory.
set(CMAKE_SYSTEM_NAME Windows)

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

# Wine runs the test programs in a prefix of the build directory's own.  Console
# programs need no display; Wine's diagnostics and its offers to install
# further components are switched off.  The locale is fixed, so that the
# user's default locale is en-US and the ANSI code page 1252 on every machine
# (the tests pin the system conversion's texts in that locale).
# TAMSEL_WINE_ENV is that environment, for whatever else runs Wine here
# (tests/win32 sets the prefix up with it).
if(NOT TAMSEL_WINE_NAMES)
  set(TAMSEL_WINE_NAMES wine)
endif()
if(TAMSEL_WINE_PATHS)
  find_program(TAMSEL_WINE NAMES ${TAMSEL_WINE_NAMES} PATHS ${TAMSEL_WINE_PATHS} NO_DEFAULT_PATH)
endif()
find_program(TAMSEL_WINE NAMES ${TAMSEL_WINE_NAMES} wine)
if(TAMSEL_WINE)
  set(TAMSEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(TAMSEL_WINE_ENV --unset=DISPLAY ${TAMSEL_WINE_ARCH} WINEPREFIX=${TAMSEL_WINEPREFIX} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=C.UTF-8)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${TAMSEL_WINE_ENV} ${TAMSEL_WINE})
endif()
