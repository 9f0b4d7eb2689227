# tallowin_layer(<target> [RECURSE] LINKS <targets...>)
# Declares the static library of one layer from every .cpp in the current folder (and, with
# RECURSE, in its subfolders, which its files then include by their path below the folder).
# The folder itself is the layer's public include directory.
function(tallowin_layer target)
    cmake_parse_arguments(ARG "RECURSE" "" "LINKS" ${ARGN})
    set(_glob GLOB)
    if(ARG_RECURSE)
        set(_glob GLOB_RECURSE)
    endif()
    file(${_glob} _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(${_glob} _headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(_sources)
        add_library(${target} STATIC ${_sources} ${_headers})
        target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
        target_link_libraries(${target} PUBLIC ${ARG_LINKS})
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR})
        target_link_libraries(${target} INTERFACE ${ARG_LINKS})
    endif()
endfunction()

# tallowin_layer_tests(<folder> LINKS <targets...>)
# One GoogleTest executable per layer from every .cpp in tests/<folder>/ and its sub-folders, named
# tests_<folder> with "/" as "_" (tests/data/engine gives tests_data_engine).
function(tallowin_layer_tests name)
    cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
    file(GLOB_RECURSE _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
    if(NOT _sources)
        return()
    endif()
    string(REPLACE "/" "_" _exe tests_${name})
    add_executable(${_exe} ${_sources})
    # The shared fixtures of a layer's tests sit at the top of its folder, above the grouped tests.
    target_include_directories(${_exe} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/support ${CMAKE_CURRENT_SOURCE_DIR}/${name})
    target_link_libraries(${_exe} PRIVATE ${ARG_LINKS} tallowin_test_support GTest::gtest GTest::gmock)
    target_compile_definitions(${_exe} PRIVATE TALLOWIN_TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
                                           TALLOWIN_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
    gtest_discover_tests(${_exe}
        DISCOVERY_MODE PRE_TEST
        PROPERTIES TIMEOUT 300 ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
