# The uninstall target: removes every file the last install from this build
# put down (install_manifest.txt), then every folder left empty that did not
# exist before the install (the record of cmake/install_begin.cmake), from
# the deepest up.  Folders that existed before, and anything else in them,
# stay.
#   cmake -DTAMSEL_MANIFEST=... -DTAMSEL_RECORD=... -P uninstall.cmake
cmake_minimum_required(VERSION 3.20)
if(NOT EXISTS "${TAMSEL_MANIFEST}")
  message(STATUS "Nothing to uninstall: no ${TAMSEL_MANIFEST} (nothing installed from this build)")
  return()
endif()
file(STRINGS "${TAMSEL_MANIFEST}" files)
# Without the record (an install by an older build) no folder is removed.
set(keep_folders FALSE)
set(before "")
if(EXISTS "${TAMSEL_RECORD}")
  file(STRINGS "${TAMSEL_RECORD}" before)
  list(POP_FRONT before)  # the line naming the root
else()
  set(keep_folders TRUE)
endif()

set(removed 0)
set(folders "")
foreach(file IN LISTS files)
  if(EXISTS "${file}" OR IS_SYMLINK "${file}")
    file(REMOVE "${file}")
    math(EXPR removed "${removed} + 1")
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND folders "${folder}")
endforeach()

# Each folder of a file, then its parents, while they are empty and were made
# by the install.
set(removed_folders 0)
list(REMOVE_DUPLICATES folders)
if(keep_folders)
  set(folders "")
endif()
foreach(folder IN LISTS folders)
  while(IS_DIRECTORY "${folder}" AND NOT folder IN_LIST before)
    file(GLOB entries LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    if(entries)
      break()
    endif()
    file(REMOVE_RECURSE "${folder}")
    math(EXPR removed_folders "${removed_folders} + 1")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
file(REMOVE "${TAMSEL_MANIFEST}" "${TAMSEL_RECORD}")
message(STATUS "Uninstalled: ${removed} files and ${removed_folders} folders removed")
