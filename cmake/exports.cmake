# tuxan_read_exports(VAR): the export names of config/TUXANW64.exports, in
# ordinal order, into VAR. Used by the build and by the export-table test.
function(tuxan_read_exports var)
  set(file ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../config/TUXANW64.exports)
  file(STRINGS ${file} lines REGEX "^[A-Za-z_]")
  foreach(name IN LISTS lines)
    if(NOT name MATCHES "^[A-Za-z_][A-Za-z0-9_]*$")
      message(FATAL_ERROR "${file}: not an export name: '${name}'")
    endif()
  endforeach()
  set(${var} ${lines} PARENT_SCOPE)
endfunction()
