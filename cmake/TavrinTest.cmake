# tavrin_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [CASE_COST n])
# One gtest executable per call, run by ctest one suite a process: starting a process that loads the
# media libraries costs a quarter of a second (three times that under AddressSanitizer, whose leak
# check reads their data at exit), which per test case was half of what the tests cost. A test
# carries one label: "threaded" when it runs threads (these also run under ThreadSanitizer), else
# "unit". The environment (TZ=UTC and the headless drivers) comes from the test presets. CASE_COST
# is what one of its test cases costs ctest's ordering (cmake/TestSuites.cmake), for an executable
# whose cases take far longer than their label says.
# Each build tree gives its tests their own temporary folder, so that test files named after a test
# never meet those of another build (another preset or checkout) running at the same time.
set(TAVRIN_TEST_TMPDIR ${CMAKE_BINARY_DIR}/test-tmp/)
file(MAKE_DIRECTORY ${TAVRIN_TEST_TMPDIR})
# Each suite's gtest report, from which scripts/test counts the test cases a stage ran.
set(TAVRIN_TEST_REPORTS ${CMAKE_BINARY_DIR}/test-reports)
set(TAVRIN_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuites.cmake)

# A test executable's files are compiled in batches of eight, one translation unit a batch: gtest
# and the headers the tests share are then read and instantiated once a batch rather than once a
# file, which takes well over half off the tests' compile time. The files of an executable must
# therefore not define one name twice, even in anonymous namespaces.
option(TAVRIN_UNITY_TESTS "Compile the test files of an executable in batches" ON)

# Under clang (the sanitizer presets), every test file starts from one precompiled header of gtest
# and the standard headers the tests use, with its templates instantiated once: a test file then
# compiles in about half the time. The host target has the test executables' flags, so that its
# header fits them all; a test may add definitions of its own. gcc gains little from a precompiled
# header, so the default build compiles as before.
set(TAVRIN_TEST_PCH "")
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    set(TAVRIN_TEST_PCH tavrin_test_pch)
    add_executable(tavrin_test_pch ${CMAKE_CURRENT_LIST_DIR}/TestPrecompiled.cpp)
    target_link_libraries(tavrin_test_pch PRIVATE GTest::gtest GTest::gtest_main Threads::Threads)
    # Position-independent as a library is: the Qt tests must be (Qt asks for -fPIC), and clang
    # refuses a header built for another code model.
    target_compile_options(tavrin_test_pch PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og> -fPIC)
    target_precompile_headers(tavrin_test_pch PRIVATE
        <gtest/gtest.h> <algorithm> <array> <atomic> <chrono> <cmath> <condition_variable>
        <cstdint> <cstdio> <cstdlib> <cstring> <deque> <filesystem> <fstream> <functional>
        <iterator> <map> <memory> <mutex> <numeric> <optional> <span> <sstream> <string> <thread>
        <utility> <vector>)
endif()

function(tavrin_add_test)
    cmake_parse_arguments(T "" "NAME;CASE_COST" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    # Test code is built for a quick build rather than for speed: the code under test comes from the
    # libraries at the preset's level, and -Og spends a third less time on the gtest bodies.
    target_compile_options(${T_NAME} PRIVATE $<$<CONFIG:RelWithDebInfo,Release>:-Og>)
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    set_target_properties(${T_NAME} PROPERTIES UNITY_BUILD ${TAVRIN_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 8)
    if(TAVRIN_UNITY_TESTS AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # In a batch every test file is an included one, where gcc takes a fixture in an anonymous
        # namespace, as tests define them, for a header's type that a test class cannot derive from.
        target_compile_options(${T_NAME} PRIVATE -Wno-subobject-linkage)
    endif()
    if(TAVRIN_TEST_PCH)
        target_precompile_headers(${T_NAME} REUSE_FROM ${TAVRIN_TEST_PCH})
        target_compile_options(${T_NAME} PRIVATE -fPIC)
    endif()
    set(label unit)
    if("threaded" IN_LIST T_LABELS)
        set(label threaded)
        set_property(GLOBAL APPEND PROPERTY TAVRIN_THREADED_TESTS ${T_NAME})
    endif()
    # One ctest test a gtest suite, listed once the executable is linked (cmake/TestSuites.cmake).
    # Until it is, ctest holds a test named <executable>_NOT_BUILT in its place.
    set(suites ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_suites.cmake)
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_include.cmake)
    add_custom_command(TARGET ${T_NAME} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${T_NAME}> -D OUT=${suites} -D LABEL=${label}
            -D CASE_COST=${T_CASE_COST} -D TIMEOUT=900 -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR} -D TMPDIR=${TAVRIN_TEST_TMPDIR}
            -D REPORTS=${TAVRIN_TEST_REPORTS} -P ${TAVRIN_TEST_SUITES_SCRIPT}
        BYPRODUCTS ${suites}
        VERBATIM)
    file(WRITE ${include_file}
        "if(EXISTS [=[${suites}]=])\n"
        "    include([=[${suites}]=])\n"
        "else()\n"
        "    add_test(${T_NAME}_NOT_BUILT ${T_NAME}_NOT_BUILT)\n"
        "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# tavrin_add_split_tests(NAME name DIR dir LIBS ...): the gtest files of `dir` as two executables,
# `name` with the tests that run no threads (they also run under AddressSanitizer) and
# `name`_threaded with the files named *ThreadedTest.cpp (they also run under ThreadSanitizer).
function(tavrin_add_split_tests)
    cmake_parse_arguments(T "" "NAME;DIR" "LIBS" ${ARGN})
    file(GLOB unit CONFIGURE_DEPENDS ${T_DIR}/*Test.cpp)
    file(GLOB threaded CONFIGURE_DEPENDS ${T_DIR}/*ThreadedTest.cpp)
    if(threaded)
        list(REMOVE_ITEM unit ${threaded})
        tavrin_add_test(NAME ${T_NAME}_threaded SOURCES ${threaded} LIBS ${T_LIBS} LABELS threaded)
    endif()
    if(unit)
        tavrin_add_test(NAME ${T_NAME} SOURCES ${unit} LIBS ${T_LIBS} LABELS unit)
    endif()
endfunction()

# tavrin_write_threaded_tests(): after every folder is added, the executables holding threaded
# tests, as the target `threaded_tests` (builds them all, e.g. for ThreadSanitizer) and as the file
# threaded-tests.txt in the build tree (one name a line), so scripts/test can check that each was
# built.
function(tavrin_write_threaded_tests)
    get_property(names GLOBAL PROPERTY TAVRIN_THREADED_TESTS)
    add_custom_target(threaded_tests)
    add_dependencies(threaded_tests ${names})
    list(JOIN names "\n" text)
    file(WRITE ${CMAKE_BINARY_DIR}/threaded-tests.txt "${text}\n")
endfunction()
