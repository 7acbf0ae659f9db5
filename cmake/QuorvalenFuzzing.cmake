# quorvalen_add_fuzz_target(<name> SOURCES ... LIBS ... CORPUS <folder>)
# Every build makes <name>_replay, the target's sources with a plain main that runs each corpus file once,
# and registers it with CTest (label "unit"), so the seeds and every input that once failed run in CI under
# the build's sanitizers. With QUORVALEN_FUZZ (a clang build) it also makes <name>, the libFuzzer program.
if(QUORVALEN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "QUORVALEN_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    # Coverage feedback for every library the targets link, not only for the targets themselves.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(quorvalen_add_fuzz_target name)
    cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
    add_executable(${name}_replay ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/FuzzReplayMain.cpp)
    target_link_libraries(${name}_replay PRIVATE ${ARG_LIBS})
    target_include_directories(${name}_replay PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    if(QUORVALEN_TESTS)
        add_test(NAME ${name}_corpus COMMAND ${name}_replay ${ARG_CORPUS})
        set_tests_properties(${name}_corpus PROPERTIES LABELS unit TIMEOUT 300)
    endif()
    if(QUORVALEN_FUZZ)
        add_executable(${name} ${ARG_SOURCES})
        target_link_libraries(${name} PRIVATE ${ARG_LIBS})
        target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    endif()
endfunction()
