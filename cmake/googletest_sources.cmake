# GoogleTest and GoogleMock built from the sources Debian ships in
# /usr/src/googletest (package libgtest-dev), for a cross build that has no
# prebuilt libraries.  Gives the targets that find_package(GTest) gives.
set(TAMSEL_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${TAMSEL_GOOGLETEST_SOURCES}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${TAMSEL_GOOGLETEST_SOURCES}: run scripts/deps.sh linux")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${TAMSEL_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
