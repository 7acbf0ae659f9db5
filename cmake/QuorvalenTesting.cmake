# quorvalen_add_test(<name> LABEL <unit|net|ui|e2e|tsan> SOURCES ... LIBS ... [TIMEOUT seconds] [PROCESSORS n]
#                    [ENV k=v ...])
# Builds one GoogleTest program and registers it with CTest as one test that runs the whole program in one
# process. Each program must pass whole and shuffled anyway (scripts/flake-hunt checks both), and a process
# per test case spent most of the suite's time starting sanitized programs: a program of 58 cases runs whole
# in under a second, one process each took over half a minute. `ctest -j` spreads the programs over the
# cores; run one case with the program's own --gtest_filter.
# TIMEOUT bounds the whole program (default 900 s: it only ends a program that hangs). COST orders a fresh run, which has no recorded times yet:
# the programs that mostly wait on servers and windows start first, so they do not end the run alone.
# Programs labelled "tsan" hold the thread-sensitive tests; scripts/test runs them a second time from a
# ThreadSanitizer build, where only the target `tsan_tests` is built. PROCESSORS is how many of `ctest -j`'s
# slots the program takes: for programs that keep several busy processes running, and for the calls' programs,
# whose sound and pictures must keep up with real time (their measures of what arrived fail when a
# parallel run starves them), so that a parallel run does not start more of them than the machine has cores
# for.
# Programs labelled "ui" show real windows; scripts/test runs them a second time from an optimised build
# without sanitizers, where only the target `ui_tests` is built: a window test must not pass only because
# the sanitizers slow the program down (pointer presses then come further apart than a double click).
if(NOT TARGET tsan_tests)
    add_custom_target(tsan_tests)
endif()
if(NOT TARGET ui_tests)
    add_custom_target(ui_tests)
endif()

# With clang (the test builds), every test program reuses one precompiled header of GoogleTest, GoogleMock,
# the standard library and the Qt classes most tests use: parsed and instantiated once, not once per test
# file, which halves a small test file's compile time. The programs are compiled position-independent
# like the header (Qt asks that of its users anyway), since clang takes a header only with the same setting.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND NOT TARGET test_precompiled_headers)
    find_package(GTest REQUIRED)
    find_package(Qt6 REQUIRED COMPONENTS Widgets)
    add_library(test_precompiled_headers OBJECT ${PROJECT_SOURCE_DIR}/tests/support/PrecompiledHeaders.cpp)
    target_link_libraries(test_precompiled_headers PRIVATE GTest::gtest GTest::gmock Qt6::Widgets)
    target_compile_options(test_precompiled_headers PRIVATE -fPIC)
    # Qt's headers make every file that includes them refer to a symbol of QtCore that records the Qt version
    # the program was built against; through the shared header that would be every test file, and the test
    # programs that do not link Qt would not link.
    target_compile_definitions(test_precompiled_headers PRIVATE QT_NO_VERSION_TAGGING)
    target_precompile_headers(test_precompiled_headers PRIVATE
        <gtest/gtest.h> <gmock/gmock.h>
        <algorithm> <chrono> <functional> <map> <memory> <string> <thread> <vector>
        <QApplication> <QEventLoop> <QImage> <QPainter> <QString> <QTimer> <QWidget>)
endif()

function(quorvalen_add_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT;PROCESSORS" "SOURCES;LIBS;ENV" ${ARGN})
    if(NOT ARG_LABEL)
        set(ARG_LABEL unit)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 900)
    endif()
    if(NOT ARG_PROCESSORS)
        set(ARG_PROCESSORS 1)
    endif()
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    if(TARGET test_precompiled_headers)
        target_precompile_headers(${name} REUSE_FROM test_precompiled_headers)
        target_compile_options(${name} PRIVATE -fPIC)
    endif()
    if(ARG_LABEL STREQUAL "tsan")
        add_dependencies(tsan_tests ${name})
    elseif(ARG_LABEL STREQUAL "ui")
        add_dependencies(ui_tests ${name})
    endif()
    set(cost_e2e 100)
    set(cost_net 30)
    set(cost_ui 20)
    set(cost_tsan 10)
    set(cost_unit 5)
    # A program that takes several slots can start only when that many are free; started first, it does not
    # wait for the end of the run and then run alone.
    math(EXPR cost "${cost_${ARG_LABEL}} * ${ARG_PROCESSORS}")
    # No test plays through the user's sound server, or starts one: the programs find PulseAudio where
    # nothing listens unless a test starts its own server and names it.
    set(environment "PULSE_SERVER=unix:${PROJECT_BINARY_DIR}/no-sound-server" ${ARG_ENV})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
        LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} PROCESSORS ${ARG_PROCESSORS} COST ${cost}
        ENVIRONMENT "${environment}")
endfunction()

# quorvalen_add_scaled_test(<name> [FACTOR f] [FILTER pattern])
# Registers the window-test program <name> (made by quorvalen_add_test) a second time, the same program run
# with QT_SCALE_FACTOR=f (default 2), as on a high-density screen scaled by Qt: what the program reads from
# the X server is in the server's pixels, which that factor makes smaller than Qt's, and this run catches any
# place that sets one against the other. Its private Xvfb has f times the pixels, so the program lays its
# windows out on the screen the unscaled run has (tests/support/TestSupport.h); its pictures are named apart
# (tests/support/Screenshots.h). Named <name>_scaled at the default factor, else <name>_scaled_<f> (1_5 for
# 1.5); FILTER runs only the cases it names (GoogleTest's GTEST_FILTER). Same label, time-out, slots and cost
# as <name>.
function(quorvalen_add_scaled_test name)
    cmake_parse_arguments(ARG "" "FACTOR;FILTER" "" ${ARGN})
    set(scaled ${name}_scaled)
    if(NOT ARG_FACTOR)
        set(ARG_FACTOR 2)
    else()
        string(REPLACE "." "_" factor_name ${ARG_FACTOR})
        set(scaled ${name}_scaled_${factor_name})
    endif()
    foreach(property LABELS TIMEOUT PROCESSORS COST ENVIRONMENT)
        get_test_property(${name} ${property} value)
        set(${property} "${value}")
    endforeach()
    list(APPEND ENVIRONMENT QT_SCALE_FACTOR=${ARG_FACTOR})
    if(ARG_FILTER)
        list(APPEND ENVIRONMENT GTEST_FILTER=${ARG_FILTER})
    endif()
    add_test(NAME ${scaled} COMMAND ${name})
    set_tests_properties(${scaled} PROPERTIES
        LABELS "${LABELS}" TIMEOUT ${TIMEOUT} PROCESSORS ${PROCESSORS} COST ${COST} ENVIRONMENT "${ENVIRONMENT}")
endfunction()
