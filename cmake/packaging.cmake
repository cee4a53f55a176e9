# What a release carries beyond the install rules of cmake/install.cmake, and
# the packages CPack makes of it (scripts/package.sh makes them all):
#   Windows  a zip per architecture: the modules and tamsel.exe stripped of
#            their debug information, which lies beside each as NAME.debug;
#            the export lists (.def) and the import libraries for mingw
#            (libNAME.dll.a) and MSVC (NAME.lib); the headers; the CMake
#            package; the documentation as Markdown; LICENSE, CHANGELOG.md
#            and README-windows.md.  No manual pages, completion or
#            pkg-config files: they are of no use there.
#   Linux    a Debian package (cpack -G DEB) of the libraries, headers, the
#            CMake package, the pkg-config files, tamsel, the manual pages,
#            the completion and the editors' files (editors/CMakeLists.txt),
#            with the copyright file and changelog Debian asks for.
# The version of every package is the project's (cmake/version.cmake).

set(TAMSEL_DOC_FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
# share/doc/tamsel, as Debian names it after the package.
set(TAMSEL_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/tamsel)

if(WIN32)
  # The export lists the import libraries are made from, and the MSVC ones.
  # (TamselTool, the command's library, where the build has it.)
  set(tamsel_release_modules Tamsel TamselMM KervProc TamselHost TamselTool)
  foreach(module IN LISTS tamsel_release_modules)
    if(NOT TARGET ${module})
      continue()
    endif()
    get_target_property(def ${module} TAMSEL_IMPORT_DEF)
    if(NOT def)
      continue()
    endif()
    install(FILES ${def} DESTINATION ${CMAKE_INSTALL_LIBDIR} RENAME ${module}.def)
    if(TAMSEL_LLVM_DLLTOOL)
      install(FILES $<TARGET_LINKER_FILE_DIR:${module}>/${module}.lib DESTINATION ${CMAKE_INSTALL_LIBDIR})
    endif()
  endforeach()
  install(FILES ${TAMSEL_DOC_FILES} DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/README-windows.md DESTINATION .)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/language.md
                ${PROJECT_SOURCE_DIR}/docs/tamsel.md ${PROJECT_SOURCE_DIR}/docs/windows.md
          DESTINATION ${TAMSEL_DOCDIR})

  # Debug information apart: each module and program keeps a link to its
  # NAME.debug beside it, where a debugger looks.
  option(TAMSEL_SPLIT_DEBUG "Install the Windows modules stripped, their debug information beside them as NAME.debug" ON)
  if(TAMSEL_SPLIT_DEBUG)
    find_program(TAMSEL_OBJCOPY NAMES ${TAMSEL_MINGW_PREFIX}-objcopy objcopy)
    set(tamsel_split_files Tamsel.dll TamselMM.dll KervProc.dll TamselHost.dll TamselTool.dll tamsel.exe)
    install(CODE "
      foreach(file ${tamsel_split_files})
        set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${file}\")
        if(EXISTS \"\${path}\")
          execute_process(COMMAND \"${TAMSEL_OBJCOPY}\" --only-keep-debug \"\${path}\" \"\${path}.debug\" COMMAND_ERROR_IS_FATAL ANY)
          execute_process(COMMAND \"${TAMSEL_OBJCOPY}\" --strip-all \"--add-gnu-debuglink=\${path}.debug\" \"\${path}\"
                          WORKING_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
                          COMMAND_ERROR_IS_FATAL ANY)
          message(STATUS \"Debug information apart: \${path}.debug\")
        endif()
      endforeach()")
  endif()
else()
  # Debian's copyright file (machine-readable), its changelog (in Debian's
  # form, pointing at CHANGELOG.md, which lies beside it).
  set(tamsel_deb_doc ${PROJECT_BINARY_DIR}/deb-doc)
  file(MAKE_DIRECTORY ${tamsel_deb_doc})
  set(TAMSEL_DEB_MAINTAINER "The Tamsel developers <tamsel-maintainers@example.org>")
  string(TIMESTAMP TAMSEL_DEB_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/copyright.in ${tamsel_deb_doc}/copyright @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/debian/changelog.in ${tamsel_deb_doc}/changelog @ONLY)
  # Compressed here, at configure time, so that an install needs no build
  # step for it.
  execute_process(COMMAND gzip -9 -n -c ${tamsel_deb_doc}/changelog OUTPUT_FILE ${tamsel_deb_doc}/changelog.gz
                  COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${TAMSEL_DOC_FILES} DESTINATION ${TAMSEL_DOCDIR})
  install(FILES ${tamsel_deb_doc}/copyright ${tamsel_deb_doc}/changelog.gz DESTINATION ${TAMSEL_DOCDIR})

  # Debian keeps manual pages compressed; a package build asks for it.
  option(TAMSEL_COMPRESS_MAN "Install the manual pages compressed with gzip" OFF)
  if(TAMSEL_COMPRESS_MAN)
    install(CODE "
      foreach(page man1/tamsel.1 man5/tamsel-script.5)
        set(path \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/\${page}\")
        execute_process(COMMAND gzip -9 -n -f \"\${path}\" COMMAND_ERROR_IS_FATAL ANY)
      endforeach()")
  endif()
endif()

# ---- CPack -------------------------------------------------------------------
set(CPACK_PACKAGE_NAME tamsel)
set(CPACK_PACKAGE_VENDOR "The Tamsel developers")
# A placeholder address, for whoever publishes the packages to set.
set(CPACK_PACKAGE_CONTACT "The Tamsel developers <tamsel-maintainers@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "library and tools for line-oriented device scripts")
set(CPACK_PACKAGE_DESCRIPTION
    "Tamsel reads the small line-oriented script language in which a device's\ncommand set is described: lines, literal values, macro tables, expansion\nand placeholders.  It ships the library with its memory manager and\ncompanion library, a C header and C++20 host kit, a failure-safe C\nsurface, and the command-line host tamsel, with highlighting of scripts\nfor Vim, Neovim and editors that take TextMate grammars.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES OFF)
if(WIN32)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    set(tamsel_win_arch win64)
  else()
    set(tamsel_win_arch win32)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "tamsel-${PROJECT_VERSION}-${tamsel_win_arch}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # The libraries are in the loader's folders: the cache is brought up to
  # date by the trigger (CPack's own scripts run ldconfig as well).
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
endif()
include(CPack)

# The one version, where the build runs (the Windows builds check their
# version resources, tests/win32/).
if(TAMSEL_BUILD_TESTS AND TARGET tamsel AND NOT CMAKE_CROSSCOMPILING AND NOT WIN32)
  set(TAMSEL_PYTHON /usr/bin/python3 CACHE FILEPATH "the Python interpreter of the Python package's tests")
  add_test(NAME version_agrees
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/release/version_test.sh ${PROJECT_VERSION} ${TAMSEL_SOVERSION}
                   $<TARGET_FILE:tamsel> $<TARGET_FILE_DIR:Tamsel> ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}
                   ${TAMSEL_PYTHON})
endif()
