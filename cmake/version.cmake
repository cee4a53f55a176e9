# The project's one version number is project(Tamsel VERSION ...) in the top
# CMakeLists.txt.  Everything else follows it:
#   - the shared objects' VERSION (libTamsel.so.0.1.0) and SOVERSION, below;
#   - `tamsel -V` (tools/tamsel, TAMSEL_VERSION);
#   - the CMake package's version file and the pkg-config files;
#   - the DLLs' and tamsel.exe's version resources (cmake/version.rc.in);
#   - the packages made by CPack (cmake/packaging.cmake);
#   - the Python package: python/src/tamsel/_version.py, which
#     python/pyproject.toml reads; the test `version_agrees` holds it to this
#     number, since the package is built without CMake.
#
# The soname: while the major version is 0 every minor version may change
# the binary interface, so the soname carries major and minor
# (libTamsel.so.0.1); from 1.0 on it is the major version alone.  The CMake
# package's version file asks for the same (SameMinorVersion).
if(WIN32)
  enable_language(RC)  # the version resources
endif()

if(PROJECT_VERSION_MAJOR EQUAL 0)
  set(TAMSEL_SOVERSION "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
else()
  set(TAMSEL_SOVERSION "${PROJECT_VERSION_MAJOR}")
endif()

# The version resource of a Windows module or program: file and product
# version, names, and the licence.
function(tamsel_version_resource target description)
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(TAMSEL_RC_FILE_TYPE "0x1L")  # VFT_APP
    set(TAMSEL_RC_FILE_NAME "${target}.exe")
  else()
    set(TAMSEL_RC_FILE_TYPE "0x2L")  # VFT_DLL
    set(TAMSEL_RC_FILE_NAME "${target}.dll")
  endif()
  set(TAMSEL_RC_DESCRIPTION "${description}")
  set(TAMSEL_RC_NAME "${target}")
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()
