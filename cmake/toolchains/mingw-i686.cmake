# Cross build for 32-bit Windows with Debian's mingw-w64 i686 compilers
# (package g++-mingw-w64-i686, installed by `scripts/deps.sh windows`).
# The settings both Windows builds share are in mingw-common.cmake.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TAMSEL_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
