# Installing: the libraries, the public headers, the tamsel program and the
# bundled example, a CMake package (find_package(Tamsel), targets
# Tamsel::Tamsel and Tamsel::TamselHost) and pkg-config files (tamsel.pc, and
# tamsel-host.pc for the C surface).
include(CMakePackageConfigHelpers)

set(TAMSEL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Tamsel")
set(tamsel_install_targets Tamsel TamselMM KervProc TamselHost TamselTool)

if(NOT WIN32)
  # The installed libraries find each other, and tamsel finds them, beside
  # themselves without a search path of the user's.
  set_target_properties(${tamsel_install_targets} PROPERTIES INSTALL_RPATH "$ORIGIN")
endif()

install(TARGETS ${tamsel_install_targets} EXPORT TamselTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tamsel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

install(TARGETS tamsel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tamsel/examples)

install(EXPORT TamselTargets NAMESPACE Tamsel:: DESTINATION ${TAMSEL_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TamselConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/TamselConfig.cmake
  INSTALL_DESTINATION ${TAMSEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/TamselConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/TamselConfig.cmake ${PROJECT_BINARY_DIR}/cmake/TamselConfigVersion.cmake
  DESTINATION ${TAMSEL_INSTALL_CMAKEDIR})

# pkg-config: the paths are relative to the .pc file, so the installed tree
# may be moved as a whole.
if(NOT WIN32)  # not on Windows, whose hosts have no use for them
file(RELATIVE_PATH tamsel_pc_to_prefix "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
string(REGEX REPLACE "/$" "" tamsel_pc_to_prefix "${tamsel_pc_to_prefix}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tamsel.pc.in ${PROJECT_BINARY_DIR}/cmake/tamsel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/tamsel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
configure_file(${PROJECT_SOURCE_DIR}/cmake/tamsel-host.pc.in ${PROJECT_BINARY_DIR}/cmake/tamsel-host.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/tamsel-host.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
