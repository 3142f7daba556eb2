# Fails the build when a machine library includes a header of a folder that is not
# beneath it. Levels, lowest first: core; cpu; devices, video, sound and windrv
# (which never include each other); machine. A folder may include its own headers
# and those of any lower level.
#
# cmake -DSOURCE_DIR=<top of the tree> -DSTAMP=<file written on success> -P check_layers.cmake
set(levels core 0 cpu 1 devices 2 video 2 sound 2 windrv 2 machine 3)
set(folders "")
list(LENGTH levels count)
math(EXPR last "${count} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET levels ${i} folder)
  list(GET levels ${j} level)
  set(level_${folder} ${level})
  list(APPEND folders ${folder})
endforeach()

set(failures 0)
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${folder}/*.h" "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.in")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[a-z_]+/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "\"([a-z_]+)/[^\"]*\"" included "${line}")
      set(target "${CMAKE_MATCH_1}")
      if(NOT DEFINED level_${target} OR target STREQUAL folder)
        continue()
      endif()
      if(NOT level_${target} LESS level_${folder})
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        message("${name}: includes ${included}, which is not beneath ${folder}/")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) point sideways or up; a folder includes only its own headers and those of the folders beneath it")
endif()
file(WRITE "${STAMP}" "layers checked\n")
