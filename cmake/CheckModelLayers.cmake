# cmake -DMODEL_DIR=<model folder> -DSTAMP=<file> -P CheckModelLayers.cmake
# The model's folders from the bottom up, each with the model folders it may include:
#   (the model folder itself: the ports)  none
#   richtext    none
#   outline     richtext
#   cells       outline, richtext
#   projects    cells, outline, richtext
#   references  projects, cells, outline, richtext
#   search      references, projects, cells, outline, richtext
#   tools       outline, richtext
# Where a lower folder must call up (a note's cells, the open projects) it calls a hook or a port
# that the upper folder installs. Any other include of a model folder fails the build here, and so
# does a folder that this table does not place.
cmake_minimum_required(VERSION 3.25)
set(_folders richtext outline cells projects references search tools)
set(_may_ "")
set(_may_richtext "")
set(_may_outline richtext)
set(_may_cells outline richtext)
set(_may_projects cells outline richtext)
set(_may_references projects cells outline richtext)
set(_may_search references projects cells outline richtext)
set(_may_tools outline richtext)

file(GLOB_RECURSE _files RELATIVE ${MODEL_DIR} ${MODEL_DIR}/*.h ${MODEL_DIR}/*.cpp)
list(SORT _files)
set(_found "")
set(_unplaced "")
foreach(_name IN LISTS _files)
    string(FIND "${_name}" "/" _slash)
    set(_folder "")
    if(NOT _slash EQUAL -1)
        string(SUBSTRING "${_name}" 0 ${_slash} _folder)
        if(NOT _folder IN_LIST _folders)
            string(APPEND _unplaced "\n  model/${_name}")
            continue()
        endif()
    endif()
    # "cells/X.h", "../cells/X.h" and <cells/X.h> all name the folder cells.
    file(STRINGS ${MODEL_DIR}/${_name} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](\\.\\./)*[A-Za-z_]+/")
    foreach(_line IN LISTS _lines)
        string(REGEX MATCH "[\"<](\\.\\./)*([A-Za-z_]+)/" _match "${_line}")
        set(_target "${CMAKE_MATCH_2}")
        if(NOT _target IN_LIST _folders OR _target STREQUAL _folder OR _target IN_LIST _may_${_folder})
            continue()
        endif()
        string(STRIP "${_line}" _line)
        if(_folder STREQUAL "")
            set(_allowed "no model folder (the ports lie below every folder)")
        elseif(_may_${_folder})
            list(JOIN _may_${_folder} ", " _allowed)
        else()
            set(_allowed "no other model folder")
        endif()
        string(APPEND _found "\n  model/${_name}: ${_line}  (${_target} is not below it; it may include ${_allowed})")
    endforeach()
endforeach()
if(_unplaced)
    message(FATAL_ERROR "Every model folder needs its place in cmake/CheckModelLayers.cmake; not placed:${_unplaced}")
endif()
if(_found)
    message(FATAL_ERROR "A model folder includes only the folders below it (use a hook or a port that the "
                        "upper folder installs, or move the shared type down):${_found}")
endif()
file(TOUCH ${STAMP})
