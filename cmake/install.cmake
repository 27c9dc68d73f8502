# What `cmake --install` lays out, for the developers of the calling modules
# and for CPack:
#   include/tuxanw64.h
#   bin/TUXANW64.dll, lib/libTUXANW64.dll.a, lib/TUXANW64.lib      (win64)
#   lib/libTUXANW64.so -> .so.<major> -> .so.<version>             (Linux)
#   bin/tuxan[.exe]
#   the debug files beside the library and the tool (release builds)
#   lib/cmake/TUXANW64/ (find_package), lib/pkgconfig/tuxanw64.pc
#   share/TUXANW64/: README.md, the examples, and lnav/tuxanw64_log.json (lnav's
#   format for the trace files: `lnav -i share/TUXANW64/lnav/tuxanw64_log.json`), and rsyslog/ (a
#   machine's and the centre's configurations and the rulebase of the trace's lines)
#   share/man/man1/tuxan.1, and share/bash-completion/completions/tuxan, where
#   bash-completion loads it from on first use
include(CMakePackageConfigHelpers)

set(TUXAN_PACKAGE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/TUXANW64)
set(TUXAN_SHARE_DIR ${CMAKE_INSTALL_DATADIR}/TUXANW64)

install(TARGETS TUXANW64 EXPORT TUXANW64Targets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES config/tuxanw64.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS tuxan RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(WIN32)
  install(FILES ${TUXAN_MSVC_IMPORT_LIBRARY} DESTINATION ${CMAKE_INSTALL_LIBDIR})
  set(library_debug_dir ${CMAKE_INSTALL_BINDIR})
else()
  set(library_debug_dir ${CMAKE_INSTALL_LIBDIR})
endif()
if(TUXAN_SPLIT_DEBUG)
  # Beside the binaries, for an install and the archives; the .deb has them
  # where Debian's debuggers look: /usr/lib/debug/.build-id/xx/yyyy.debug.
  install(FILES $<TARGET_FILE:TUXANW64>.debug DESTINATION ${library_debug_dir} COMPONENT debuglink)
  install(FILES $<TARGET_FILE:tuxan>.debug DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT debuglink)
  if(NOT WIN32)
    find_program(TUXAN_READELF NAMES ${CMAKE_READELF} readelf REQUIRED)
    foreach(target TUXANW64 tuxan)
      install(CODE "
        execute_process(COMMAND \"${TUXAN_READELF}\" -n \"$<TARGET_FILE:${target}>\" OUTPUT_VARIABLE notes)
        if(NOT notes MATCHES \"Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)\")
          message(FATAL_ERROR \"$<TARGET_FILE:${target}> has no build id\")
        endif()
        file(INSTALL \"$<TARGET_FILE:${target}>.debug\"
             DESTINATION \"\${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/\${CMAKE_MATCH_1}\"
             RENAME \"\${CMAKE_MATCH_2}.debug\")"
        COMPONENT buildid EXCLUDE_FROM_ALL)
    endforeach()
  endif()
endif()

# find_package(TUXANW64): the imported target TUXANW64::TUXANW64.
install(EXPORT TUXANW64Targets NAMESPACE TUXANW64:: DESTINATION ${TUXAN_PACKAGE_DIR})
configure_package_config_file(cmake/TUXANW64Config.cmake.in ${PROJECT_BINARY_DIR}/TUXANW64Config.cmake
                              INSTALL_DESTINATION ${TUXAN_PACKAGE_DIR})
# Another major version is another interface (the soname changes with it).
write_basic_package_version_file(${PROJECT_BINARY_DIR}/TUXANW64ConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/TUXANW64Config.cmake ${PROJECT_BINARY_DIR}/TUXANW64ConfigVersion.cmake
        DESTINATION ${TUXAN_PACKAGE_DIR})

# pkg-config, relocatable: the prefix is found from the file's own folder.
file(RELATIVE_PATH pc_to_prefix /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TUXAN_PC_PREFIX "\${pcfiledir}/${pc_to_prefix}")
configure_file(cmake/tuxanw64.pc.in ${PROJECT_BINARY_DIR}/tuxanw64.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tuxanw64.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES README.md DESTINATION ${TUXAN_SHARE_DIR})
install(DIRECTORY examples DESTINATION ${TUXAN_SHARE_DIR})
install(FILES tools/lnav/tuxanw64_log.json DESTINATION ${TUXAN_SHARE_DIR}/lnav)
install(FILES tools/rsyslog/tuxanw64-machine.conf tools/rsyslog/tuxanw64-centre.conf tools/rsyslog/tuxanw64.rb
        DESTINATION ${TUXAN_SHARE_DIR}/rsyslog)
install(FILES ${TUXAN_MANUAL_PAGE} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TUXAN_COMPLETION} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tuxan)

# Packages: TUXANW64-<version>-win64.zip; on Linux a .tar.gz and a .deb.
set(CPACK_PACKAGE_NAME TUXANW64)
set(CPACK_PACKAGE_VENDOR "Lumentarvio")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Read access to the Brelo configuration file brelo.ini")
set(CPACK_PACKAGE_CONTACT "Brelo team <brelo@lumentarvio.invalid>")
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_CHECKSUM SHA256)
set(CPACK_STRIP_FILES OFF) # stripped at the build, their debug files kept
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_SYSTEM_NAME linux-${CMAKE_SYSTEM_PROCESSOR})
  set(CPACK_DEBIAN_PACKAGE_NAME tuxanw64)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1") # installed under /usr
endif()
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${CPACK_PACKAGE_VERSION}-${CPACK_SYSTEM_NAME})
# Per generator: the .deb takes the debug files by build id in place of those beside the binaries.
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cpack_generators.cmake)
include(CPack)
