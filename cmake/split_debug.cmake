# tuxan_split_debug(TARGET): in the release build types, moves the debug
# information of TARGET's file into FILE.debug beside it and strips the file,
# which then names its debug file by a GNU debuglink (gdb finds it there).
if(CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo|MinSizeRel)$")
  set(TUXAN_SPLIT_DEBUG ON)
  if(NOT CMAKE_OBJCOPY)
    message(FATAL_ERROR "no objcopy found to split the debug information off")
  endif()
else()
  set(TUXAN_SPLIT_DEBUG OFF)
endif()

function(tuxan_split_debug target)
  if(NOT TUXAN_SPLIT_DEBUG)
    return()
  endif()
  set(file $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${file} ${file}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug ${file}
    VERBATIM)
endfunction()
