# Read by cpack for each generator. The .deb is one package of the files and
# of the debug files by build id (/usr/lib/debug/.build-id/...), without
# those beside the binaries, which the archives keep.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL Unspecified buildid)
endif()
