# cmake -DMODEL_DIR=<model folder> -DSTAMP=<file> -P CheckModelLayers.cmake
# Inside the model, richtext and outline sit at the bottom: cells, references, projects, search and
# tools build on them, and where they must call up they call hooks or ports that the upper folders
# install. An include of an upper folder from the bottom fails the build here.
set(_upper "cells|projects|references|search|tools")
file(GLOB_RECURSE _files ${MODEL_DIR}/outline/*.h ${MODEL_DIR}/outline/*.cpp ${MODEL_DIR}/richtext/*.h
     ${MODEL_DIR}/richtext/*.cpp)
set(_found "")
foreach(_file IN LISTS _files)
    file(STRINGS ${_file} _lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"(${_upper})/")
    foreach(_line IN LISTS _lines)
        file(RELATIVE_PATH _name ${MODEL_DIR} ${_file})
        string(STRIP "${_line}" _line)
        string(APPEND _found "\n  model/${_name}: ${_line}")
    endforeach()
endforeach()
if(_found)
    message(FATAL_ERROR "model/outline and model/richtext must not include the folders above them "
                        "(use a hook or a port that the upper folder installs):${_found}")
endif()
file(TOUCH ${STAMP})
