# The first install rule (cmake/install.cmake sets the variables):
#   TAMSEL_INSTALLED_FILES  the built files the install rules copy
#   TAMSEL_INSTALL_FOLDERS  the folders they copy to, relative to the prefix
#                           or absolute
#   TAMSEL_INSTALL_RECORD   where the folders that already exist are noted
#   TAMSEL_BINARY_DIR       the build folder
# A file not built yet stops the install with what to build.  The record
# names the install's root (DESTDIR and prefix) on its first line; an install
# into the same root as the record's keeps it, so that it tells what stood
# there before the first of them, and one into another root writes it anew
# (uninstall removes what the last install put down).
cmake_policy(PUSH)
cmake_policy(VERSION 3.20)
set(missing "")
foreach(file IN LISTS TAMSEL_INSTALLED_FILES)
  if(NOT file STREQUAL "" AND NOT EXISTS "${file}")
    string(APPEND missing "\n  ${file}")
  endif()
endforeach()
if(NOT missing STREQUAL "")
  message(FATAL_ERROR "Not built yet:${missing}\n"
    "Build what the install needs first:  cmake --build ${TAMSEL_BINARY_DIR} --target tamsel_installable"
    "  (or the whole build)")
endif()

file(TO_CMAKE_PATH "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" root)
set(recorded_root "")
if(EXISTS "${TAMSEL_INSTALL_RECORD}")
  file(STRINGS "${TAMSEL_INSTALL_RECORD}" recorded_root LIMIT_COUNT 1)
endif()
if(NOT recorded_root STREQUAL "root ${root}")
  set(existing "")
  foreach(folder IN LISTS TAMSEL_INSTALL_FOLDERS)
    if(NOT IS_ABSOLUTE "${folder}")
      set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    file(TO_CMAKE_PATH "$ENV{DESTDIR}${folder}" folder)
    foreach(step RANGE 255)  # the folder, then each parent up to the root
      if(IS_DIRECTORY "${folder}")
        list(APPEND existing "${folder}")
      endif()
      get_filename_component(parent "${folder}" DIRECTORY)
      if(parent STREQUAL "" OR parent STREQUAL folder)
        break()
      endif()
      set(folder "${parent}")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES existing)
  list(JOIN existing "\n" existing)
  file(WRITE "${TAMSEL_INSTALL_RECORD}" "root ${root}\n${existing}\n")
endif()
cmake_policy(POP)
