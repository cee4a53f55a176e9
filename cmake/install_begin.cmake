# The first install rule (cmake/install.cmake sets the variables):
#   TAMSEL_INSTALLED_FILES  the built files the install rules copy
#   TAMSEL_INSTALL_FOLDERS  the folders they copy to, relative to the prefix
#                           or absolute
#   TAMSEL_INSTALL_RECORD   where the folders that already exist are noted
#   TAMSEL_BINARY_DIR       the build folder
# A file not built yet stops the install with what to build.  The record is
# written by the first install after an uninstall (or ever) only, so that it
# tells what stood before any install of this build.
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

if(NOT EXISTS "${TAMSEL_INSTALL_RECORD}")
  set(existing "")
  foreach(folder IN LISTS TAMSEL_INSTALL_FOLDERS)
    if(NOT IS_ABSOLUTE "${folder}")
      set(folder "${CMAKE_INSTALL_PREFIX}/${folder}")
    endif()
    file(TO_CMAKE_PATH "$ENV{DESTDIR}${folder}" folder)
    while(TRUE)
      if(IS_DIRECTORY "${folder}")
        list(APPEND existing "${folder}")
      endif()
      get_filename_component(parent "${folder}" DIRECTORY)
      if(parent STREQUAL folder OR parent STREQUAL "")
        break()
      endif()
      set(folder "${parent}")
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES existing)
  list(JOIN existing "\n" existing)
  file(WRITE "${TAMSEL_INSTALL_RECORD}" "${existing}\n")
endif()
