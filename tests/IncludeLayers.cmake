# Checks that every include of the application's code runs down its layers:
#
#   platform  <  shared  <  design  <  rooms  <  care  <  shell
#
# where the rooms are cleaning, maintenance, protection, clutter, disk, uninstall and
# status. A file may include its own folder and any folder of a lower layer; a room never
# includes another room (the protection room's own folders are one room). Files outside
# these folders (the application's main file) may include anything.
#
#   cmake -DSOURCE_ROOT=<folder holding platform/, shared/, ...> -P IncludeLayers.cmake
#
# Prints each include that breaks the rule as "<file>: includes <header> (<from> may not
# include <to>)" and fails when there is one, or when the folder holds no source at all.

if(NOT SOURCE_ROOT OR NOT IS_DIRECTORY "${SOURCE_ROOT}")
    message(FATAL_ERROR "Give SOURCE_ROOT, the folder that holds platform/, shared/ and the rest.")
endif()
# A relative folder is taken from the working directory (file(GLOB) would find nothing).
get_filename_component(SOURCE_ROOT "${SOURCE_ROOT}" ABSOLUTE)

set(rank_platform 0)
set(rank_shared 1)
set(rank_design 2)
foreach(room IN ITEMS cleaning maintenance protection clutter disk uninstall status)
    set(rank_${room} 3)
endforeach()
set(rank_care 4)
set(rank_shell 5)
set(room_rank 3)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_ROOT}"
    "${SOURCE_ROOT}/*.h" "${SOURCE_ROOT}/*.hpp" "${SOURCE_ROOT}/*.cpp")
list(SORT sources)
list(LENGTH sources checked)
if(checked EQUAL 0)
    message(FATAL_ERROR "No source found under ${SOURCE_ROOT}.")
endif()

set(broken 0)
foreach(source IN LISTS sources)
    string(REGEX MATCH "^[^/]+" from "${source}")
    if(NOT DEFINED rank_${from})
        continue()  # the application's main file and anything outside the layers
    endif()
    file(STRINGS "${SOURCE_ROOT}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "\"([^\"]+)\"")
            continue()
        endif()
        set(header "${CMAKE_MATCH_1}")
        if(NOT header MATCHES "^([^/]+)/")
            continue()  # a header of the same folder, named without its folder
        endif()
        set(to "${CMAKE_MATCH_1}")
        if(to STREQUAL from OR NOT DEFINED rank_${to})
            continue()
        endif()
        if(rank_${to} GREATER rank_${from} OR (rank_${to} EQUAL room_rank AND rank_${from} EQUAL room_rank))
            message("${source}: includes ${header} (${from} may not include ${to})")
            math(EXPR broken "${broken} + 1")
        endif()
    endforeach()
endforeach()

if(broken GREATER 0)
    message(FATAL_ERROR "${broken} includes run against the layers.")
endif()
message("${checked} files checked; every include runs down the layers.")
