# The Windows side of the modules: file names, export lists and import
# libraries.
#
# Each DLL's .def file is its export list: `NAME = NAME@BYTES [@ORDINAL]`
# exports NAME undecorated (and under the ordinal) and binds it to the
# compiler's stdcall name, so the link fails when a routine's argument bytes
# differ from the list.  The import library that hosts and the other modules
# link is made from the same list with dlltool: it carries the decorated names
# a compiler asks for and imports each routine by its undecorated name.

# llvm-dlltool makes the MSVC import libraries (package llvm).
find_program(TAMSEL_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14 llvm-dlltool-15)
if(NOT TAMSEL_LLVM_DLLTOOL)
  message(WARNING "No llvm-dlltool (Debian package llvm): no MSVC import libraries (.lib) are made")
endif()
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(TAMSEL_LLVM_MACHINE i386:x86-64)
else()
  set(TAMSEL_LLVM_MACHINE i386)
endif()

function(tamsel_win32_module target def)
  set_target_properties(${target} PROPERTIES PREFIX "" IMPORT_PREFIX "lib")
  # No fuzzy matching of decorated and undecorated names: every name in the
  # list must be exactly the compiler's.
  target_link_options(${target} PRIVATE -Wl,--disable-stdcall-fixup -Wl,--no-undefined)

  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${def})
  file(STRINGS ${def} lines)
  set(exports "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(arch_words "64-bit Windows (x86-64): the names are undecorated")
  else()
    set(arch_words "32-bit Windows (x86): NAME@BYTES is the name a compiler asks for a\n; stdcall routine with BYTES of arguments; the module exports it as NAME")
  endif()
  set(imports "; $<TARGET_FILE_NAME:${target}>: the export list for ${arch_words}.\n; The import libraries ${target}.lib (MSVC) and lib${target}.dll.a (mingw) are made\n; from it; so may a host's own (llvm-dlltool -d THIS -D $<TARGET_FILE_NAME:${target}> -k ...).\n")
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*[\\;]")
      continue()  # the source list's own comments
    endif()
    # "NAME = NAME@BYTES @ORD" becomes "NAME@BYTES @ORD"; the rest is kept.
    string(REGEX REPLACE "^([ \t]*)[A-Za-z_][A-Za-z0-9_]*[ \t]*=[ \t]*" "\\1" import "${line}")
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      # 64-bit Windows has one calling convention and no decorated names:
      # "NAME @ORD" for the link and the import library alike.
      string(REGEX REPLACE "^([ \t]*[A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1" import "${import}")
      string(APPEND exports "${import}\n")
    endif()
    string(APPEND imports "${import}\n")
  endforeach()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(link_def ${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.def)
    file(CONFIGURE OUTPUT ${link_def} CONTENT "${exports}" @ONLY)
    target_sources(${target} PRIVATE ${link_def})
  else()
    target_sources(${target} PRIVATE ${def})
  endif()
  set(import_def ${CMAKE_CURRENT_BINARY_DIR}/${target}.imports.def)
  file(GENERATE OUTPUT ${import_def} CONTENT "${imports}")
  # The list the import libraries are made from; installed as the module's
  # .def file (cmake/packaging.cmake).
  set_property(TARGET ${target} PROPERTY TAMSEL_IMPORT_DEF ${import_def})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --input-def ${import_def} --dllname $<TARGET_FILE_NAME:${target}> --kill-at
            --output-lib $<TARGET_LINKER_FILE:${target}>
    COMMENT "Import library of ${target} with the decorated names"
    VERBATIM)
  # The import library of the MSVC toolchain, from the same list, beside the
  # mingw one: ${target}.lib.
  if(TAMSEL_LLVM_DLLTOOL)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${TAMSEL_LLVM_DLLTOOL} -m ${TAMSEL_LLVM_MACHINE} -d ${import_def} -D $<TARGET_FILE_NAME:${target}> -k
              -l $<TARGET_LINKER_FILE_DIR:${target}>/${target}.lib
      COMMENT "MSVC import library ${target}.lib"
      VERBATIM)
  endif()
endfunction()

tamsel_win32_module(TamselMM ${PROJECT_SOURCE_DIR}/src/mm/TamselMM.def)
tamsel_win32_module(KervProc ${PROJECT_SOURCE_DIR}/src/kervproc/KervProc.def)
tamsel_win32_module(Tamsel ${PROJECT_SOURCE_DIR}/src/tamsel/Tamsel.def)

# The automation conversion and strings of the variant value; hosts need them
# too, for the wide texts of the host kit.
target_link_libraries(Tamsel PUBLIC oleaut32)
target_link_libraries(tamsel_internal PUBLIC oleaut32)
