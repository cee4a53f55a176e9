# Cross build for 64-bit Windows with Debian's mingw-w64 x86-64 compilers
# (package g++-mingw-w64-x86-64, installed by `scripts/deps.sh windows64`).
# The settings both Windows builds share are in mingw-common.cmake; the Wine
# prefix is a 64-bit one (WINEARCH=win64), run by Debian's wine64, which
# Debian keeps out of PATH, in /usr/lib/wine.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TAMSEL_MINGW_PREFIX x86_64-w64-mingw32)
set(TAMSEL_WINE_NAMES wine64)
set(TAMSEL_WINE_PATHS /usr/lib/wine /usr/lib/wine64)
set(TAMSEL_WINE_ARCH WINEARCH=win64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
