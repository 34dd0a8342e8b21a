# tavrin_add_test(NAME name SOURCES ... LIBS ... [LABELS ...])
# One gtest executable per call; tests are discovered so ctest lists each case.
function(tavrin_add_test)
    cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
    gtest_discover_tests(${T_NAME}
        DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "TZ=UTC;SDL_AUDIODRIVER=dummy;QT_QPA_PLATFORM=offscreen"
                   LABELS "${T_LABELS}"
                   TIMEOUT 300)
endfunction()
