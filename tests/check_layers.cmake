# The layers of docs/architecture.md, held: the operating-system seams
# (src/os/) include nothing of the run-time (src/runtime/) or of the
# library's own code (src/tamsel/): the run-time calls the seams, never the
# reverse.  An include names a file of those folders when it is written
# relative to src/ ("runtime/counted.hpp") or names one of their headers
# by itself ("uTamsel_Main.hpp").
#
#   cmake -DSOURCE=<source folder> -P tests/check_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE)
  message(FATAL_ERROR "usage: cmake -DSOURCE=<source folder> -P check_layers.cmake")
endif()

set(above "")
foreach(folder runtime tamsel)
  file(GLOB_RECURSE headers RELATIVE ${SOURCE}/src ${SOURCE}/src/${folder}/*.hpp ${SOURCE}/src/${folder}/*.h)
  foreach(h ${headers})
    list(APPEND above ${h})
    get_filename_component(name ${h} NAME)
    list(APPEND above ${name})
    string(REGEX REPLACE "^tamsel/" "" inner ${h})  # as src/tamsel/ includes its own ("kept/views.hpp")
    list(APPEND above ${inner})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES above)

file(GLOB_RECURSE seams ${SOURCE}/src/os/*.cpp ${SOURCE}/src/os/*.hpp ${SOURCE}/src/os/*.h)
if(NOT seams)
  message(FATAL_ERROR "no source found under ${SOURCE}/src/os")
endif()
set(wrong "")
foreach(f ${seams})
  file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line ${includes})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*" "\\1" path "${line}")
    if(path MATCHES "^(runtime|kept)/" OR path IN_LIST above)
      file(RELATIVE_PATH shown ${SOURCE} ${f})
      string(APPEND wrong "\n  ${shown}: #include \"${path}\"")
    endif()
  endforeach()
endforeach()
if(wrong)
  message(FATAL_ERROR "src/os includes what lies above it:${wrong}")
endif()
list(LENGTH seams looked)
message(STATUS "src/os includes nothing of src/runtime or src/tamsel (${looked} files looked at)")
