# The tool library's code as a static library of its own, for the programs
# that reach into the language server: its feature tests, its fuzz target
# and its soak benchmark.  (The shared library shows only its C interface.)
# Built from TamselTool's own list of sources, with its definitions and
# options, so the two cannot drift apart.
set(tamsel_tool_internal_sources)
get_target_property(tamsel_tool_sources TamselTool SOURCES)
foreach(src IN LISTS tamsel_tool_sources)
  if(src MATCHES "\\.cpp$")
    if(NOT IS_ABSOLUTE "${src}")
      set(src "${CMAKE_CURRENT_SOURCE_DIR}/${src}")
    endif()
    list(APPEND tamsel_tool_internal_sources "${src}")
  endif()
endforeach()
add_library(tamsel_tool_internal STATIC EXCLUDE_FROM_ALL ${tamsel_tool_internal_sources})
target_include_directories(tamsel_tool_internal PUBLIC ${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR})
get_target_property(tamsel_tool_definitions TamselTool COMPILE_DEFINITIONS)
target_compile_definitions(tamsel_tool_internal PRIVATE ${tamsel_tool_definitions})
get_target_property(tamsel_tool_options TamselTool COMPILE_OPTIONS)
if(tamsel_tool_options)
  target_compile_options(tamsel_tool_internal PRIVATE ${tamsel_tool_options})
endif()
if(TAMSEL_BUILD_FUZZ)
  # As the other fuzz targets: the library's objects linked in whole, since
  # its shared library cannot be linked against the fuzzer's sanitizers.
  target_link_libraries(tamsel_tool_internal PUBLIC tamsel_internal)
else()
  target_link_libraries(tamsel_tool_internal PUBLIC Tamsel)
endif()
target_link_libraries(tamsel_tool_internal PUBLIC TamselMM KervProc Threads::Threads ${CMAKE_DL_LIBS}
                      PRIVATE tamsel_warnings)
set_target_properties(tamsel_tool_internal PROPERTIES CXX_EXTENSIONS OFF POSITION_INDEPENDENT_CODE ON)
