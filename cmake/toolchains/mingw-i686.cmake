# Cross build for 32-bit Windows with Debian's mingw-w64 i686 compilers
# (package g++-mingw-w64-i686, installed by `scripts/deps.sh windows`).
#
# The posix thread model is used because the memory manager and the tests need
# std::mutex and std::thread.  Every module links the compiler's run-time
# statically (libgcc, libstdc++, winpthread), so the DLLs and programs need no
# DLL beyond the system's own and each other.  Programs run under Wine through
# CMAKE_CROSSCOMPILING_EMULATOR; the prefix lives in the build directory.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TAMSEL_MINGW_PREFIX i686-w64-mingw32)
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
find_program(TAMSEL_WINE wine)
if(TAMSEL_WINE)
  set(TAMSEL_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env --unset=DISPLAY WINEPREFIX=${TAMSEL_WINEPREFIX} WINEDEBUG=-all
      WINEDLLOVERRIDES=mscoree,mshtml= LC_ALL=C.UTF-8 ${TAMSEL_WINE})
endif()
