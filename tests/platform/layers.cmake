cmake_minimum_required(VERSION 3.25)
# Fails when a lower layer includes a higher one: base/ includes nothing of
# the project, platform/ only base/ and itself (the product's other folders
# build on it, never the other way round).
function(check_layer folder allowed)
  file(GLOB_RECURSE sources "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp" "${ROOT}/${folder}/*.inc")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^/\"]+)/.*" "\\1" top "${line}")
      if(top STREQUAL line)
        continue() # a file beside it
      endif()
      if(IS_DIRECTORY "${ROOT}/${top}" AND NOT top IN_LIST allowed)
        file(RELATIVE_PATH shown "${ROOT}" "${source}")
        message(SEND_ERROR "${shown} includes ${top}/, a layer above ${folder}/: ${line}")
      endif()
    endforeach()
  endforeach()
endfunction()

check_layer(base "base")
check_layer(platform "base;platform")
