# Installing: the libraries, the public headers, the tamsel program and the
# bundled example, a CMake package (find_package(Tamsel), targets
# Tamsel::Tamsel and Tamsel::TamselHost), pkg-config files (tamsel.pc, and
# tamsel-host.pc for the C surface) and the Pascal unit; the manual pages and
# the completion come from docs/.  Included before docs/, so that the first
# rule below runs before every other.
#
#   tamsel_installable  builds everything the install rules install (the
#                       quick start's scripts/run.sh builds it)
#   uninstall           removes what the last install from this build put
#                       down, and the folders it made (tamsel_uninstall when
#                       the name is taken by the project around this one)
include(CMakePackageConfigHelpers)

set(TAMSEL_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/Tamsel")
set(tamsel_install_targets Tamsel TamselMM KervProc TamselHost)
if(TARGET TamselTool)  # the command's library, left out with the command (TAMSEL_BUILD_TOOL)
  list(APPEND tamsel_install_targets TamselTool)
endif()
set(tamsel_installed_files)
foreach(target IN LISTS tamsel_install_targets)
  list(APPEND tamsel_installed_files "$<TARGET_FILE:${target}>")
endforeach()
if(TARGET tamsel)
  list(APPEND tamsel_installed_files "$<TARGET_FILE:tamsel>")
endif()
# The manual pages, where docs/ makes them (it needs Python).
list(APPEND tamsel_installed_files
  "$<$<TARGET_EXISTS:tamsel_man>:${PROJECT_BINARY_DIR}/docs/man/tamsel.1>"
  "$<$<TARGET_EXISTS:tamsel_man>:${PROJECT_BINARY_DIR}/docs/man/tamsel-script.5>")

add_custom_target(tamsel_installable)
add_dependencies(tamsel_installable ${tamsel_install_targets})
if(TARGET tamsel)
  add_dependencies(tamsel_installable tamsel)
endif()
function(tamsel_installable_docs)
  if(TARGET tamsel_man)
    add_dependencies(tamsel_installable tamsel_man)
  endif()
endfunction()
cmake_language(DEFER CALL tamsel_installable_docs)

# Where the editors' files go (editors/CMakeLists.txt installs them): the
# Vim files where Debian's Vim and Neovim read them with no setup of the
# user's (their runtime paths hold /usr/share/vim/vimfiles and
# /usr/share/nvim/site), the TextMate grammars with the project's data.
set(TAMSEL_VIM_DIR "${CMAKE_INSTALL_DATADIR}/vim/vimfiles" CACHE STRING
    "Where the Vim syntax, file type detection and plugin are installed (below the prefix unless absolute)")
set(TAMSEL_NVIM_DIR "${CMAKE_INSTALL_DATADIR}/nvim/site" CACHE STRING
    "Where the same files are installed for Neovim (below the prefix unless absolute)")
set(TAMSEL_EDITORS_DIR "${CMAKE_INSTALL_DATADIR}/tamsel/editors")
set(tamsel_editor_folders ${TAMSEL_EDITORS_DIR})
if(NOT WIN32)  # Vim and Neovim on Windows read other folders: the zips carry the grammars only
  foreach(kind syntax ftdetect ftplugin)
    list(APPEND tamsel_editor_folders ${TAMSEL_VIM_DIR}/${kind} ${TAMSEL_NVIM_DIR}/${kind})
  endforeach()
endif()

# The folders the install writes to; those of them and of their parents that
# already exist when an install begins are recorded, so that uninstall
# removes only the folders the install made.
set(tamsel_install_folders ${CMAKE_INSTALL_BINDIR} ${CMAKE_INSTALL_LIBDIR} ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  ${TAMSEL_INSTALL_CMAKEDIR} ${CMAKE_INSTALL_INCLUDEDIR}/tamsel ${CMAKE_INSTALL_DATADIR}/tamsel
  ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_MANDIR}/man5 ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  ${CMAKE_INSTALL_DATADIR}/doc/tamsel  # the release's documents (cmake/packaging.cmake)
  ${tamsel_editor_folders})
set(tamsel_install_record "${PROJECT_BINARY_DIR}/install_folders_before.txt")

# The first rule (cmake/install_begin.cmake): an install from a build that
# has not made everything stops there, saying what to build, instead of at
# the first missing file; and it records the folders that exist.
install(CODE "set(TAMSEL_INSTALLED_FILES \"${tamsel_installed_files}\")
set(TAMSEL_INSTALL_FOLDERS \"${tamsel_install_folders}\")
set(TAMSEL_INSTALL_RECORD \"${tamsel_install_record}\")
set(TAMSEL_BINARY_DIR \"${PROJECT_BINARY_DIR}\")
include(\"${PROJECT_SOURCE_DIR}/cmake/install_begin.cmake\")")

set(tamsel_uninstall_command ${CMAKE_COMMAND} -DTAMSEL_MANIFEST=${PROJECT_BINARY_DIR}/install_manifest.txt
  -DTAMSEL_RECORD=${tamsel_install_record} -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake)
add_custom_target(tamsel_uninstall COMMAND ${tamsel_uninstall_command} VERBATIM)
if(NOT TARGET uninstall)
  add_custom_target(uninstall COMMAND ${tamsel_uninstall_command} VERBATIM)
endif()

if(NOT WIN32)
  # The installed libraries find each other, and tamsel finds them, beside
  # themselves without a search path of the user's.
  set_target_properties(${tamsel_install_targets} PROPERTIES INSTALL_RPATH "$ORIGIN")
  if(TARGET tamsel)
    file(RELATIVE_PATH tamsel_bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
    set_target_properties(tamsel PROPERTIES INSTALL_RPATH "$ORIGIN/${tamsel_bin_to_lib}")
  endif()
endif()

install(TARGETS ${tamsel_install_targets} EXPORT TamselTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tamsel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

if(TARGET tamsel)
  install(TARGETS tamsel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DATADIR}/tamsel/examples)

install(EXPORT TamselTargets NAMESPACE Tamsel:: DESTINATION ${TAMSEL_INSTALL_CMAKEDIR})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/TamselConfig.cmake.in
  ${PROJECT_BINARY_DIR}/cmake/TamselConfig.cmake
  INSTALL_DESTINATION ${TAMSEL_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/cmake/TamselConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/cmake/TamselConfig.cmake ${PROJECT_BINARY_DIR}/cmake/TamselConfigVersion.cmake
  DESTINATION ${TAMSEL_INSTALL_CMAKEDIR})

if(NOT WIN32)  # no pkg-config files on Windows, whose hosts have no use for them
# pkg-config: with relative install folders (the usual case) the paths are
# relative to the .pc file, so the installed tree may be moved as a whole;
# with an absolute CMAKE_INSTALL_LIBDIR or CMAKE_INSTALL_INCLUDEDIR (as some
# distributions set them, /usr/lib64 say) they are the absolute folders.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(tamsel_pc_prefix "${CMAKE_INSTALL_PREFIX}")
  set(tamsel_pc_includedir "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
  set(tamsel_pc_libdir "${CMAKE_INSTALL_FULL_LIBDIR}")
else()
  file(RELATIVE_PATH tamsel_pc_to_prefix "${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "${CMAKE_INSTALL_PREFIX}")
  string(REGEX REPLACE "/$" "" tamsel_pc_to_prefix "${tamsel_pc_to_prefix}")
  set(tamsel_pc_prefix "\${pcfiledir}/${tamsel_pc_to_prefix}")
  set(tamsel_pc_includedir "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
  set(tamsel_pc_libdir "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/tamsel.pc.in ${PROJECT_BINARY_DIR}/cmake/tamsel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/tamsel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
configure_file(${PROJECT_SOURCE_DIR}/cmake/tamsel-host.pc.in ${PROJECT_BINARY_DIR}/cmake/tamsel-host.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/cmake/tamsel-host.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(TARGET TamselTool)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tamsel-tool.pc.in ${PROJECT_BINARY_DIR}/cmake/tamsel-tool.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/cmake/tamsel-tool.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
endif()

# The Pascal unit, for Pascal hosts to compile with their own programs.
install(FILES ${PROJECT_SOURCE_DIR}/bindings/pascal/Tamsel.pas ${PROJECT_SOURCE_DIR}/bindings/pascal/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/tamsel/pascal)
