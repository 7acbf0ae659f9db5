# quorvalen_add_test(<name> LABEL <unit|net|ui|e2e|tsan> SOURCES ... LIBS ... [TIMEOUT seconds] [PROCESSORS n]
#                    [ENV k=v ...])
# Builds one GoogleTest program and registers each of its tests with CTest, so `ctest -j` spreads them
# over the cores. Tests are listed when CTest runs, not at build time.
# Programs labelled "tsan" hold the thread-sensitive tests; scripts/test runs them a second time from a
# ThreadSanitizer build, where only the target `tsan_tests` is built. PROCESSORS is how many of `ctest -j`'s
# slots each test takes: for tests that keep several busy processes running, so that a parallel run does
# not start more of them than the machine has cores for.
if(NOT TARGET tsan_tests)
    add_custom_target(tsan_tests)
endif()

function(quorvalen_add_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;PROCESSORS" "SOURCES;LIBS;ENV" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 1)
    endif()
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    if(ARG_LABEL STREQUAL "tsan")
        add_dependencies(tsan_tests ${name})
    endif()
    # gtest_discover_tests (CMake 3.25) flattens its property list, so a second variable would be read as a
    # property name and silently lost.
    list(LENGTH ARG_ENV env_count)
    if(env_count GREATER 1)
        message(FATAL_ERROR "quorvalen_add_test(${name}): give at most one ENV variable")
    endif()
    include(GoogleTest)
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} PROCESSORS ${ARG_PROCESSORS} ENVIRONMENT "${ARG_ENV}")
endfunction()
